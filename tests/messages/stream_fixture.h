#pragma once
// A message being composed with an item list open under it, helpers that
// give an item streams of chosen words and bytes (written in chosen units),
// read stored bytes back, and move DOS files in the test's directory.

#include <cstdint>
#include <string>
#include <vector>

#include "messages/streams/filter.h"
#include "tests/messages/compose_fixture.h"

namespace po::test {

struct StoredStream {
  std::uint16_t sub_stream = 0;
  std::uint16_t item_type = 1;
  std::uint16_t class_word = 0;
  std::string bytes;
  std::uint32_t unit = 512;  // the units the bytes are written in
  bool scrambled = true;
};

class StreamTest : public ComposeTest {
 protected:
  void SetUp() override;
  // A new item with `streams`, in that order; it is the list's current item.
  void AddItemWith(const std::string& title, const std::vector<StoredStream>& streams);
  // The bytes of the current item's `id`-th stream, read in `unit`s.
  std::string StoredBytes(std::uint32_t id, std::uint32_t unit = 512, bool scrambled = true);
  // The same read in a first unit of `first` bytes, then in `unit`s.
  std::string StoredBytesInUnits(std::uint32_t id, std::uint32_t first, std::uint32_t unit);
  // Sub-stream and class word of each of the current item's streams.
  std::vector<std::pair<int, int>> StreamWords();

  std::string Path(const std::string& name) const { return scratch_.File(name); }
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& bytes);

  Object items_;
};

// A filter that hands out bytes from memory, one at a time, for every read
// mode (as the stored-content reader and the decoder do for their modes).
class BytesFilter : public Filter {
 public:
  explicit BytesFilter(std::string bytes) : Filter(static_cast<EngineObject*>(nullptr)), bytes_(std::move(bytes)) {}
  std::int32_t Read(std::int32_t, std::uint32_t n, void* buffer) override {
    if (n != 1 || at_ >= bytes_.size()) return 0;
    *static_cast<char*>(buffer) = bytes_[at_++];
    return 1;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

}  // namespace po::test
