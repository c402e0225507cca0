#pragma once
// The sources the item writers read the application's content from.

#include <cstdint>

#include "vim/vim_stream.h"

namespace po::vim {

// Hands out the content block by block: 512 bytes from a file (which it
// opens read-only and positions at the descriptor's position), the whole
// buffer (at most 65535 bytes at a time) from memory.
class BlockSource : public VimStream {
 public:
  BlockSource(VimSession* session, const VimBufferDesc& desc);

  // The class's read operation: the next block, line or wrapped line.
  virtual std::uint32_t Read() { return ReadBlock(); }

  // The next block at data(): its length, 0 at the end. A short file read
  // sets status 1 and answers what was read.
  std::uint32_t ReadBlock();

 protected:
  // The bytes of the next block at data(), without using them up: the
  // file position and the memory position stay.
  std::uint32_t TakeBlock(std::uint32_t* file_start);
  // Uses up `length` bytes from where TakeBlock began.
  void Consume(std::uint32_t length, std::uint32_t file_start);
  // Up to `count` content bytes right after the `taken` bytes of the
  // current block, copied to `out` (the file is read; memory is looked at
  // only within the content). Answers how many there were.
  std::uint32_t LookBeyond(std::uint32_t taken, std::uint32_t count, std::uint8_t* out);

  std::uint8_t* memory_position_ = nullptr;
};

// Hands out lines of at most 81 characters ending at CR, LF or CR LF; the
// line end is used up but not handed out. A line of exactly 81 characters
// followed by its line end is one line.
class LineSource : public BlockSource {
 public:
  static constexpr std::uint32_t kLineBlock = 81;

  LineSource(VimSession* session, const VimBufferDesc& desc);

  std::uint32_t Read() override { return ReadLine(); }
  // The next line at data(): its length without the line end.
  std::uint32_t ReadLine() { return NextLine(false); }

 protected:
  std::uint32_t NextLine(bool wrap);
};

// As LineSource, but a stretch without a line end that goes on past the
// block is broken before its last blank (which is used up), or, without
// one, after 80 characters.
class WrapSource : public LineSource {
 public:
  using LineSource::LineSource;

  std::uint32_t Read() override { return ReadWrappedLine(); }
  std::uint32_t ReadWrappedLine() { return NextLine(true); }
};

// A block source that also answers the byte at any position of the
// content, for the rich-text reader.
class RtfSource : public BlockSource {
 public:
  RtfSource(VimSession* session, const VimBufferDesc& desc);

  // The byte at `position`; 0 at or beyond the content's end.
  std::uint8_t CharAt(std::uint32_t position);
  std::uint32_t content_size() const { return content_size_; }

 private:
  static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;

  std::uint8_t* memory_start_ = nullptr;
  std::uint32_t cached_block_ = kNoBlock;
  std::uint32_t cached_length_ = 0;
  std::uint32_t content_size_ = 0;
};

}  // namespace po::vim
