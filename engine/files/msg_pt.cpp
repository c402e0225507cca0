/*
 * Reads and writes an enciphered file by offset, translating free-form requests into 512-byte
 * blocks. Reads go through a one-block cache or straight into the caller's memory. Writes gather
 * in a buffer allocated at the first write, which goes out when full or on a flush. Both paths
 * share the file position, so each seeks before it touches the disk.
 */
#include "engine/files/msg_pt.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/files/key_record.h"

namespace po {

MsgPT::MsgPT(Session* session, const std::string& name, const FileCipher* key_source)
    : Crypt(session, name, key_source) {
  if (session != nullptr) session->Enlist(this);
}

MsgPT::~MsgPT() {
  if (owner() != nullptr) owner()->Unlist(this);
}

std::uint32_t MsgPT::Read(void* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  if (cipher().IsPlain()) return File::Read(buffer, n);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t position = Tell();
  std::uint32_t delivered = 0;
  while (delivered < n) {
    const std::uint32_t in_block = position % kBlockSize;
    const std::uint32_t wanted = n - delivered;
    std::uint32_t got = 0;
    // A read of 1100 bytes at position 500 copies 12 bytes from block 0, reads 1024 directly at
    // 512, then copies 64 from the block at 1536.
    if (in_block == 0 && wanted >= kBlockSize) {
      const std::uint32_t whole = wanted - wanted % kBlockSize;
      got = ReadWholeBlocks(out + delivered, position, whole);
      if (got < whole) {
        delivered += got;
        position += got;
        break;
      }
    } else {
      if (!LoadReadBlock(position - in_block)) break;
      got = std::min(kBlockSize - in_block, wanted);
      std::memcpy(out + delivered, read_block_ + in_block, got);
    }
    delivered += got;
    position += got;
  }
  // Block reads leave the file at a block's end, not where the delivered bytes stop.
  Seek(static_cast<std::int32_t>(position));
  return delivered;
}

bool MsgPT::LoadReadBlock(std::uint32_t offset) {
  if (read_block_valid_ && read_block_offset_ == offset) return true;
  // Cleared first, because a failed read may already have overwritten part of the block.
  read_block_valid_ = false;
  if (!Seek(static_cast<std::int32_t>(offset)) || Crypt::Read(read_block_, kBlockSize) != kBlockSize) return false;
  read_block_valid_ = true;
  read_block_offset_ = offset;
  return true;
}

std::uint32_t MsgPT::ReadWholeBlocks(std::uint8_t* out, std::uint32_t offset, std::uint32_t n) {
  if (!Seek(static_cast<std::int32_t>(offset))) return 0;
  const std::uint32_t got = File::Read(out, n);
  // Only whole blocks are deciphered and counted: with 1300 bytes read, 1024 are returned.
  const std::uint32_t whole = got - got % kBlockSize;
  cipher().DecipherAfterRead(out, whole, offset);
  return whole;
}

std::uint32_t MsgPT::CopyIntoWriteBuffer(const std::uint8_t* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  read_block_valid_ = false;
  if (!write_buffer_) {
    write_buffer_.reset(new (std::nothrow) std::uint8_t[kWriteBufferSize]);
    if (!write_buffer_) return 0;
  }
  std::uint32_t taken = 0;
  while (taken < n) {
    // Taken only while the buffer is empty, so later chunks must follow on directly in the file.
    if (held_ == 0) held_position_ = Tell();
    const std::uint32_t chunk = std::min(n - taken, kWriteBufferSize - held_);
    std::memcpy(write_buffer_.get() + held_, buffer + taken, chunk);
    held_ += chunk;
    if (held_ == kWriteBufferSize && WriteHeld() < kWriteBufferSize) return taken;
    taken += chunk;
  }
  return taken;
}

std::uint32_t MsgPT::WriteHeld() {
  if (held_ == 0) return 0;
  const std::uint32_t count = held_;
  // Emptied before the seek and write, so a failure drops the bytes instead of leaving them for
  // another try.
  held_ = 0;
  if (!Seek(static_cast<std::int32_t>(held_position_))) return 0;
  return Crypt::WriteInPlace(write_buffer_.get(), count);
}

std::uint32_t MsgPT::FlushBuffer() { return write_buffer_ ? WriteHeld() : 0; }

std::uint32_t MsgPT::FlushBufferPadded() {
  if (!write_buffer_) return 0;
  // 700 held bytes get 324 zeros, making 1024; the outer remainder turns a pad of 512 into 0. The
  // pad fits because a full buffer has already been written and its size is a multiple of 512.
  const std::uint32_t pad = (kBlockSize - held_ % kBlockSize) % kBlockSize;
  std::memset(write_buffer_.get() + held_, 0, pad);
  held_ += pad;
  return WriteHeld();
}

void MsgPT::Flush() {
  read_block_valid_ = false;
  File::Flush();
}

bool MsgPT::Close() {
  // Callers flush what they wrote while they still hold the lock of the
  // record's region; by the close that lock is gone, and held bytes written
  // now could land outside it. So they are dropped, and holding any is the
  // caller's mistake.
  assert(held_ == 0 && "msgvault closed with bytes still held: flush first");
  write_buffer_.reset();
  held_ = 0;
  read_block_valid_ = false;
  return File::Close();
}

bool MsgPT::ReadKeyHeader() {
  cipher().set_kind(static_cast<std::uint8_t>(CipherKind::kBlockAndKeystream));
  return true;
}

void MsgPT::DiscardPendingChanges() noexcept { held_ = 0; }

}  // namespace po
