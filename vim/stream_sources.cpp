/*
 * Hands out content from a file or from memory as blocks, lines or single bytes. Sequential reads
 * get a block from TakeBlock and then account for what they used: ReadBlock uses it whole, while
 * NextLine has Consume step back to just after the line. CharAt keeps no such account, and for a
 * file it moves the position and refills the shared buffer, so it should not be mixed with
 * sequential reads.
 */
#include "vim/stream_sources.h"

#include <algorithm>

namespace po::vim {
namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';

std::uint32_t SourceSize(VimSession* session, const VimBufferDesc& desc) {
  return desc.buffer != nullptr ? desc.size : FileLength(session, desc.file_name);
}

// The length of a line end that starts at `bytes` (`count` of them): 2 for
// CR LF, 1 for a lone CR or LF, 0 for none.
std::uint32_t LineEndLength(const std::uint8_t* bytes, std::uint32_t count) {
  if (count == 0) return 0;
  if (bytes[0] == kLf) return 1;
  if (bytes[0] != kCr) return 0;
  // A CR that is the last byte given counts as 1, so the caller has to look further for its LF.
  return count > 1 && bytes[1] == kLf ? 2 : 1;
}

}  // namespace

BlockSource::BlockSource(VimSession* session, const VimBufferDesc& desc)
    : VimStream(session, desc, SourceSize(session, desc), false, StreamAccess::kRead) {
  memory_position_ = data_;
  if (file_mode() && healthy()) SeekFile(desc.position);
}

std::uint32_t BlockSource::TakeBlock(std::uint32_t* file_start) {
  if (!healthy()) return 0;
  std::uint32_t n = std::min(block_size_, remaining_);
  if (!file_mode()) {
    data_ = memory_position_;
    return n;
  }
  *file_start = SeekPlainFile(file(), 0, 1);
  std::int32_t got = n == 0 ? 0 : ReadPlainFile(file(), buffer(), n);
  if (got < 0) got = 0;
  if (static_cast<std::uint32_t>(got) < n) {
    Fail(status::kFailure);
    n = static_cast<std::uint32_t>(got);
  }
  data_ = buffer();
  return n;
}

void BlockSource::Consume(std::uint32_t length, std::uint32_t file_start) {
  remaining_ -= std::min(length, remaining_);
  if (!file_mode()) {
    memory_position_ += length;
  } else if (healthy()) {
    // Reading ahead has moved the file, so the seek counts from the block's start: a 20-byte line
    // with CR LF in a block at 1000 leaves the file at 1022.
    SeekFile(file_start + length);
  }
}

std::uint32_t BlockSource::ReadBlock() {
  std::uint32_t file_start = 0;
  std::uint32_t n = TakeBlock(&file_start);
  if (!file_mode()) {
    memory_position_ += n;
  }
  remaining_ -= std::min(n, remaining_);
  return n;
}

std::uint32_t BlockSource::LookBeyond(std::uint32_t taken, std::uint32_t count, std::uint8_t* out) {
  if (remaining_ <= taken) return 0;
  count = std::min(count, remaining_ - taken);
  if (!file_mode()) {
    std::copy_n(data_ + taken, count, out);
    return count;
  }
  // The file is read where it stands, so `taken` must be the whole length TakeBlock just read.
  std::int32_t got = ReadPlainFile(file(), out, count);
  if (got < static_cast<std::int32_t>(count)) {
    Fail(status::kFailure);
    return got > 0 ? static_cast<std::uint32_t>(got) : 0;
  }
  return count;
}

LineSource::LineSource(VimSession* session, const VimBufferDesc& desc) : BlockSource(session, desc) {
  block_size_ = kLineBlock;
}

std::uint32_t LineSource::NextLine(bool wrap) {
  std::uint32_t file_start = 0;
  const std::uint32_t n = TakeBlock(&file_start);
  if (!healthy()) return 0;
  std::uint32_t line = n;
  std::uint32_t end = 0;
  std::uint8_t beyond[2] = {0, 0};
  if (const std::uint8_t* found = FindFirstOf(data_, "\r\n", n)) {
    line = static_cast<std::uint32_t>(found - data_);
    end = LineEndLength(found, n - line);
    // The LF of a CR that ends the block lies beyond it; left there, it would come back as an
    // empty line.
    if (*found == kCr && line + 1 == n && LookBeyond(n, 1, beyond) == 1 && beyond[0] == kLf) end = 2;
  } else if (remaining_ > n) {
    // The block is full: a line end may follow right after it, and then
    // the block is a whole line.
    std::uint32_t looked = LookBeyond(n, 2, beyond);
    end = LineEndLength(beyond, looked);
    if (end == 0 && wrap) {
      // With the last blank of 81 bytes at index 70, the line is 70 bytes and the next starts at
      // 71. Where only blanks come before it, that is no break: 80 bytes go out and the last is
      // read again.
      std::uint32_t blank = n - 1;
      while (blank >= 1 && data_[blank] != ' ') --blank;
      bool text_before = blank >= 1 && std::any_of(data_, data_ + blank, [](std::uint8_t c) { return c != ' '; });
      if (text_before) {
        line = blank;
        end = 1;
      } else if (n > 1) {
        line = n - 1;
      }
    }
  }
  if (!healthy()) return 0;
  Consume(line + end, file_start);
  return line;
}

RtfSource::RtfSource(VimSession* session, const VimBufferDesc& desc) : BlockSource(session, desc) {
  memory_start_ = data_;
  // Positions in a file count from its first byte, whatever position the descriptor gives.
  content_size_ = file_mode() ? PlainFileLength(file()) : desc.size;
}

std::uint8_t RtfSource::CharAt(std::uint32_t position) {
  if (position >= content_size_ || !healthy()) return 0;
  if (!file_mode()) return memory_start_[position];
  std::uint32_t block = position / kFileBlock;
  if (block != cached_block_) {
    cached_block_ = kNoBlock;
    if (!SeekFile(block * kFileBlock)) return 0;
    std::int32_t got = ReadPlainFile(file(), buffer(), kFileBlock);
    // A short or failed read is kept with its length, so positions past it in this block answer 0.
    cached_length_ = got > 0 ? static_cast<std::uint32_t>(got) : 0;
    cached_block_ = block;
  }
  std::uint32_t at = position % kFileBlock;
  return at < cached_length_ ? buffer()[at] : 0;
}

}  // namespace po::vim
