#pragma once
// The streams that move item content between the application and the
// engine, hiding whether the application's content lies in memory or in a
// DOS file. Sources (stream_sources.h) hand out blocks, lines, wrapped lines
// or single characters; the sink (item_sink.h) takes what an item reader
// delivers. File content moves in 512-byte blocks through the stream's own
// buffer; memory content is passed in place. A stream whose status is not
// 0 hands out nothing more; its owner answers the status.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/flat/flat_api.h"
#include "vim/buffer_desc.h"
#include "vim/vim_object.h"
#include "vim/vim_status.h"

namespace po::vim {

// The name block OpenPlainFile takes: a 16-bit 0, a 32-bit 0, the name's
// length, the name.
std::string NameBlock(const char* name);

// Sources open their file read-only, sinks read-write.
enum class StreamAccess { kRead, kWrite };

// A stream is a plain handle of kind 0.
class VimStream : public VimObject {
 public:
  static constexpr std::uint32_t kFileBlock = 512;
  static constexpr std::uint32_t kLargestMemoryBlock = 65535;
  static constexpr std::size_t kLongestFileName = 78;

  ~VimStream() override;

  VimSession* session() const { return session_; }
  VimSession* OwningSession() const override { return session_; }

  VimStatus status() const { return status_; }
  // Where the current block or line starts.
  std::uint8_t* data() const { return data_; }
  std::uint32_t block_size() const { return block_size_; }
  std::uint32_t remaining() const { return remaining_; }
  bool file_mode() const { return file_mode_; }

 protected:
  // A descriptor with a buffer is memory: its size (at most 65535 a block)
  // is what there is. Otherwise it names a file (5 for a name over 78
  // characters, 22 when it cannot be opened, created first with `create`),
  // and what there is comes from the descriptor's size or, when that is
  // 0, `size_to_use`.
  VimStream(VimSession* session, const VimBufferDesc& desc, std::uint32_t size_to_use, bool create,
            StreamAccess access);

  void Fail(std::uint16_t code) {
    if (status_ == 0) status_ = MakeVimStatus(code);
  }
  bool healthy() const { return status_ == 0; }
  File* file() const { return file_; }
  std::uint8_t* buffer() { return buffer_.data(); }
  // Positions the file; false (and status 1) when it does not get there.
  bool SeekFile(std::uint32_t offset);
  bool SeekFileEnd();
  // Takes the descriptor's buffer as the content, in memory mode (a file
  // that is open stays open until the stream goes).
  void UseMemory(const VimBufferDesc& desc);

  std::uint8_t* data_ = nullptr;
  std::uint32_t block_size_ = 0;
  std::uint32_t remaining_ = 0;

 private:
  std::array<std::uint8_t, kFileBlock> buffer_{};
  File* file_ = nullptr;
  bool file_mode_ = false;
  VimStatus status_ = 0;
  VimSession* session_;
};

// The length of the named file, opened read-only; 0 when it cannot be
// opened.
std::uint32_t FileLength(VimSession* session, const char* name);

// The first non-zero byte among `count` bytes that occurs in the
// zero-terminated `set`, or null.
const std::uint8_t* FindFirstOf(const std::uint8_t* bytes, const char* set, std::size_t count);

}  // namespace po::vim
