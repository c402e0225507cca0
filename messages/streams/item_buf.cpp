/*
 * Moves bytes between callers and an item's stored streams one block at a time. Read refills the
 * block through ReadBlock when it runs dry, Write hands it out through WriteFullBlock the moment
 * it fills, and Flush sends a partly filled one. Both directions share cursor_ and available_,
 * which counts unread bytes for a reader but free bytes for a writer. A format's Open has to come
 * first, since OpenCommon sets this state, and a writer has to end with Close, because its last
 * partial block is still in memory.
 */
#include "messages/streams/item_buf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/engine_error.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/stream_entries.h"

namespace po {

ItemBuf::ItemBuf(Seg* streams, std::uint16_t block_size) : streams_(streams), block_size_(block_size) {
  // A failed allocation leaves the block empty, and OpenCommon then reports it as -1.
  try {
    block_.resize(block_size);
  } catch (const std::bad_alloc&) {
    block_.clear();
  }
}

ItemBuf::~ItemBuf() = default;

std::int16_t ItemBuf::OpenCommon(std::int32_t code, std::uint16_t flags) {
  flags_ = flags;
  code_ = code;
  if (block_.empty() || block_size_ == 0 || streams_ == nullptr) return err::kFailure;
  block_length_ = block_size_;
  cursor_ = 0;
  // A writer starts with the whole block free; a reader starts at 0, so its first Read fetches a
  // block.
  available_ = (flags & kOpenForWriting) != 0 ? block_length_ : 0;
  end_ = false;
  stream_offset_ = 0;
  return err::kOk;
}

std::int16_t ItemBuf::OpenExisting(std::int32_t code) {
  if (FindEntry(code) == nullptr) return err::kFailure;
  RewindStream(*streams_);
  return err::kOk;
}

void ItemBuf::StartReading(std::uint32_t available) {
  cursor_ = 0;
  available_ = available;
}

std::uint32_t ItemBuf::ReadBlock(std::uint32_t n, std::uint8_t* block) {
  const std::uint32_t got = streams_->ReadStream(n, block, scrambled_);
  if (got < n) end_ = true;
  return got;
}

std::uint32_t ItemBuf::WriteBlock(std::uint32_t n, const std::uint8_t* block) {
  return n == 0 ? 0 : streams_->WriteStream(n, block, scrambled_);
}

std::uint32_t ItemBuf::Read(std::uint32_t n, void* buffer) {
  if ((flags_ & kOpenForReading) == 0 || buffer == nullptr) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t copied = 0;
  while (copied < n) {
    if (available_ == 0) {
      if (end_) break;
      const std::uint32_t wanted = std::min<std::uint32_t>(block_length_, static_cast<std::uint32_t>(block_.size()));
      // Capping the count keeps available_ within the block whatever an override of ReadBlock
      // returns.
      const std::uint32_t got = std::min(ReadBlock(wanted, block_.data()), wanted);
      block_length_ = block_size_;
      stream_offset_ += got;
      StartReading(got);
      if (got == 0) {
        end_ = true;
        break;
      }
    }
    const std::uint32_t take = std::min(available_, n - copied);
    std::memcpy(out + copied, block_.data() + cursor_, take);
    cursor_ += take;
    available_ -= take;
    copied += take;
  }
  return copied;
}

std::uint32_t ItemBuf::Write(std::uint32_t n, const void* buffer) {
  if ((flags_ & kOpenForWriting) == 0 || buffer == nullptr) return 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t taken = 0;
  while (taken < n) {
    const std::uint32_t put = std::min(available_, n - taken);
    std::memcpy(block_.data() + cursor_, in + taken, put);
    cursor_ += put;
    available_ -= put;
    taken += put;
    // Sending the block as soon as it is full leaves free space for the next round, which would
    // otherwise copy 0 bytes. A result of 0 can follow blocks of the same call that were already
    // stored.
    if (available_ == 0 && !WriteFullBlock()) return 0;
  }
  return n;
}

bool ItemBuf::WriteFullBlock() {
  if (WriteBlock(block_length_, block_.data()) != block_length_) return false;
  block_length_ = block_size_;
  cursor_ = 0;
  available_ = block_length_;
  return true;
}

std::int16_t ItemBuf::Flush() {
  if ((flags_ & kOpenForWriting) == 0) return err::kOk;
  // With a 512-byte block and 412 bytes free, 100 are written. They form a short unit, so a Flush
  // in mid-stream puts later blocks off the multiples of block_size_ that Seek reads from.
  const std::uint32_t filled = block_length_ - available_;
  if (filled == 0) return err::kOk;
  const std::uint32_t put = WriteBlock(filled, block_.data());
  cursor_ = 0;
  available_ = block_length_;
  return put == filled ? err::kOk : err::kFailure;
}

std::int16_t ItemBuf::Close() {
  if ((flags_ & kOpenForWriting) == 0) return err::kOk;
  const std::int16_t flushed = Flush();
  if (flushed != err::kOk) return flushed;
  return streams_->FlushStream();
}

std::int32_t ItemBuf::Seek(std::uint32_t position, int origin) {
  if (origin == 1) position += Tell();
  else if (origin != 0) return err::kFailure;
  if ((flags_ & kOpenForReading) == 0) return err::kFailure;
  // A block is read from its start because the transposition works on whole units. In a 1,400-byte
  // stream with 512-byte blocks, position 1300 gives start 1024 and skip 276; 376 bytes arrive,
  // 100 stay unread, and Tell gives 1400 - 100 = 1300.
  const std::uint32_t start = position - position % block_size_;
  block_length_ = block_size_;
  stream_offset_ = position;
  StartReading(0);
  end_ = true;  // nothing more unless the block can be read
  // A stream that cannot be found or positioned still returns the position; end_ stays set, so
  // Read delivers nothing.
  if (FindEntry(code_) == nullptr || streams_->SeekStream(start, 0) != err::kOk) return static_cast<std::int32_t>(position);
  end_ = false;
  const std::uint32_t got = ReadBlock(block_size_, block_.data());
  stream_offset_ = start + got;
  end_ = got < block_size_;
  const std::uint32_t skip = position - start;
  if (skip >= got) {
    StartReading(0);
  } else {
    StartReading(got - skip);
    cursor_ = skip;
  }
  return static_cast<std::int32_t>(position);
}

std::uint32_t ItemBuf::Tell() const {
  if ((flags_ & kOpenForReading) == 0) return 0;
  return stream_offset_ >= available_ ? stream_offset_ - available_ : 0;
}

std::int16_t ItemBuf::SetAttribute(AttributeCode code, const void* value) {
  if (code != kAttrStreamClass || value == nullptr) return err::kFailure;
  if (std::uint8_t* field = FindEntry(code_)) {
    std::uint16_t word = 0;
    std::memcpy(&word, value, sizeof word);
    StreamEntry(field).set_class_word(word);
  }
  return err::kOk;
}

std::int16_t ItemBuf::GetAttribute(AttributeCode code, void* buffer) {
  if (buffer == nullptr || (code != kAttrStreamSize && code != kAttrStreamClass)) return err::kFailure;
  std::uint8_t* field = FindEntry(code_);
  if (code == kAttrStreamSize) {
    // A missing stream is no error: its size comes from the format and its class word is 0.
    const std::uint32_t size = field != nullptr ? StreamEntry(field).length() : MissingStreamSize();
    std::memcpy(buffer, &size, sizeof size);
  } else {
    const std::uint16_t word = field != nullptr ? StreamEntry(field).class_word() : 0;
    std::memcpy(buffer, &word, sizeof word);
  }
  return err::kOk;
}

}  // namespace po
