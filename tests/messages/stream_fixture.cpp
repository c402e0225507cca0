/*
 * Builds items whose streams hold chosen bytes, and reads the stored form back without going
 * through the stream code that the tests exercise. SetUp opens the item list into items_, and the
 * readers open a content-stream list from it at each call, so they see the item that is current at
 * that moment. Reading must use the unit sizes and the scrambled flag of the write to get the same
 * bytes back.
 */
#include "tests/messages/stream_fixture.h"

#include <fstream>
#include <iterator>

#include "messages/record/stream_entry.h"

namespace po::test {

void StreamTest::SetUp() {
  Start();
  items_ = Open(message_.get(), object_type::kItems);
}

void StreamTest::AddItemWith(const std::string& title, const std::vector<StoredStream>& streams) {
  Object list = AddItem(items_, title);
  Seg& seg = As<Seg>(list);
  for (const StoredStream& s : streams) {
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_EQ(seg.Add(nullptr, s.sub_stream, nullptr), err::kOk);
    StreamEntry entry(seg.CurrentEntryField());
    entry.set_item_type(s.item_type);
    entry.set_class_word(s.class_word);
    // With a unit of 512, 1,300 bytes go in as 512, 512 and 276. Empty bytes leave an entry with
    // nothing written. The unit must be above zero, or the loop would not advance.
    for (std::size_t at = 0; at < s.bytes.size(); at += s.unit) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(s.unit, s.bytes.size() - at));
      ASSERT_EQ(seg.WriteStream(n, s.bytes.data() + at, s.scrambled), n);
    }
    seg.FlushStream();
  }
}

std::string StreamTest::StoredBytes(std::uint32_t id, std::uint32_t unit, bool scrambled) {
  Object list = Open(items_.get(), object_type::kContentStreams);
  Seg& seg = As<Seg>(list);
  seg.SetCurrent(id);
  return ReadUnits(seg, unit, scrambled);
}

std::string StreamTest::StoredBytesInUnits(std::uint32_t id, std::uint32_t first, std::uint32_t unit) {
  Object list = Open(items_.get(), object_type::kContentStreams);
  Seg& seg = As<Seg>(list);
  seg.SetCurrent(id);
  std::string bytes(first, '\0');
  // The resize drops the unused tail when the stream is shorter than the first unit. ReadUnits
  // then goes on from this position, as the stream is not selected again.
  bytes.resize(seg.ReadStream(first, bytes.data(), true));
  return bytes + ReadUnits(seg, unit, true);
}

std::vector<std::pair<int, int>> StreamTest::StreamWords() {
  Object list = Open(items_.get(), object_type::kContentStreams);
  Seg& seg = As<Seg>(list);
  std::vector<std::pair<int, int>> words;
  for (std::uint32_t id = 1; id <= seg.Count(); ++id) {
    seg.SetCurrent(id);
    const StreamEntry entry(seg.CurrentEntryField());
    // The cast makes sub-stream 0xFFFF come out as -1.
    words.emplace_back(static_cast<std::int16_t>(entry.sub_stream()), entry.class_word());
  }
  return words;
}

// A file that cannot be opened gives an empty string, not an error.
std::string StreamTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StreamTest::WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace po::test
