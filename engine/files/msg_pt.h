#pragma once
// The message database msgvault (and archive-like files keyed the same
// way): an enciphered file that is not paged. It is read and written by
// offset, through a 512-byte read block and an 8,192-byte write buffer.
//
// The cipher works on 512-byte pieces counted from where they were
// written, and msgvault is written in units that start on 512-byte blocks
// of the file, so reads are aligned to those blocks: a request is served
// from the cached read block where it can be, whole blocks are read
// directly, and a partial block is read into the read block.
//
// Written bytes are held in the write buffer and go to the file, at the
// position where the first held byte was taken, each time the buffer is
// full and at FlushBuffer. Callers flush before they close: Close drops
// what is still held (a debug build stops there), and so does the fatal
// path (Session::Fail).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/files/crypt.h"
#include "engine/session/session.h"

namespace po {

class MsgPT final : public Crypt, protected PendingChanges {
 public:
  static constexpr std::uint32_t kBlockSize = 512;
  static constexpr std::uint32_t kWriteBufferSize = 8192;

  // A closed file; `key_source` is dirvault's cipher context (null: plain).
  // It must be deleted before its session.
  MsgPT(Session* session, const std::string& name, const FileCipher* key_source);
  // Closes the handle; bytes still held are not written.
  ~MsgPT() override;

  // Reads n bytes at the current position, deciphered, and leaves the file
  // positioned after the bytes delivered. Returns the count delivered; a
  // block that cannot be read whole ends the read there.
  std::uint32_t Read(void* buffer, std::uint32_t n) override;
  // Every write of msgvault only fills the write buffer: CopyIntoWriteBuffer.
  std::uint32_t TakeForWrite(std::uint8_t* buffer, std::uint32_t n) override {
    return CopyIntoWriteBuffer(buffer, n);
  }
  // Writes the held bytes and empties the buffer; the count written.
  std::uint32_t FlushBuffer();
  // The same after padding the held bytes with zeros to a multiple of 512.
  std::uint32_t FlushBufferPadded();
  // Invalidates the read block and resets the disk buffers.
  void Flush() override;
  // Drops the write buffer, with any bytes still held (never written: a
  // caller flushes first, and a debug build stops when one did not), and
  // the read block, and closes the handle.
  bool Close() override;
  // msgvault has no key header: the key derived from the source is used
  // with the cipher kind 2.
  bool ReadKeyHeader() override;

  std::uint32_t held() const { return held_; }
  bool read_block_valid() const { return read_block_valid_; }
  std::uint32_t read_block_offset() const { return read_block_offset_; }

 protected:
  // Fatal path: the held bytes are forgotten.
  void DiscardPendingChanges() noexcept override;

 private:
  // Makes the read block hold the block at `offset`; false when it cannot
  // be read whole.
  bool LoadReadBlock(std::uint32_t offset);
  // Reads whole blocks at `offset` straight into `out`; the bytes read.
  std::uint32_t ReadWholeBlocks(std::uint8_t* out, std::uint32_t offset, std::uint32_t n);
  // Copies n bytes into the write buffer; each time the buffer is full its
  // bytes are written. A buffer that cannot be written whole is dropped and
  // the call returns the count taken before it.
  std::uint32_t CopyIntoWriteBuffer(const std::uint8_t* buffer, std::uint32_t n);
  std::uint32_t WriteHeld();

  bool read_block_valid_ = false;
  std::uint32_t read_block_offset_ = 0;
  std::unique_ptr<std::uint8_t[]> write_buffer_;
  std::uint8_t read_block_[kBlockSize] = {};
  std::uint32_t held_ = 0;
  // The file position the first held byte belongs at.
  std::uint32_t held_position_ = 0;
};

}  // namespace po
