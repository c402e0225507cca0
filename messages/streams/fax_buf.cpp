/*
 * Carries fax content through ItemBuf's block buffer while keeping the 128-byte header apart from
 * the data. For reading, Open places the header in block_ and ReadBlock then fetches the data
 * through pcx_. For writing, the first full buffer or the first Flush sends the header through
 * WriteHeaderUnit, and ItemBuf's own methods store what follows. header_written_ decides which of
 * the two paths a write takes.
 */
#include "messages/streams/fax_buf.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/streams/fax_decrypt.h"
#include "messages/streams/pcx_file.h"
#include "messages/streams/stream_entries.h"

namespace po {

FaxBuf::FaxBuf(Seg* streams) : ItemBuf(streams, kFaxBlockSize) {}

FaxBuf::~FaxBuf() = default;

std::uint8_t* FaxBuf::FindEntry(std::int32_t code) { return code == 0x10 ? FirstEntry(*streams_) : nullptr; }

std::int16_t FaxBuf::Open(std::int32_t code, std::uint16_t flags) {
  if (const std::int16_t common = OpenCommon(code, flags); common != err::kOk) return common;
  if (code != 0x10) return err::kUnknownSegment;
  if ((flags & kOpenForReading) != 0) {
    if (FindEntry(code) == nullptr) return err::kFailure;
    pcx_ = std::make_unique<PCXFile>(streams_);
    if (pcx_->Read(7, kFaxHeaderSize, block_.data()) != static_cast<std::int32_t>(kFaxHeaderSize)) {
      pcx_.reset();
      return err::kFailure;
    }
    // The header waits in the buffer as if it were the first block.
    StartReading(kFaxHeaderSize);
    stream_offset_ = kFaxHeaderSize;
    return err::kOk;
  }
  header_written_ = false;
  return MakeStream(*streams_, 0, item_type::kFax, 0) == err::kOk ? err::kOk : err::kFailure;
}

std::uint32_t FaxBuf::ReadBlock(std::uint32_t n, std::uint8_t* block) {
  const std::int32_t got = pcx_ ? pcx_->Read(9, n, block) : 0;
  if (got <= 0) {
    end_ = true;
    return 0;
  }
  if (static_cast<std::uint32_t>(got) < n) end_ = true;
  return static_cast<std::uint32_t>(got);
}

bool FaxBuf::WriteHeaderUnit() {
  // With 4,096 bytes filled, 128 are stored and 3,968 move to the front, which leaves available_
  // at 128.
  const std::uint32_t filled = block_length_ - available_;
  const std::uint32_t header = std::min(filled, kFaxHeaderSize);
  if (WriteBlock(header, block_.data()) != header) return false;
  header_written_ = true;
  std::memmove(block_.data(), block_.data() + header, filled - header);
  cursor_ = filled - header;
  available_ = block_length_ - cursor_;
  return true;
}

bool FaxBuf::WriteFullBlock() {
  // The first full buffer starts with the header unit, which goes alone.
  if (!header_written_) return WriteHeaderUnit();
  return ItemBuf::WriteFullBlock();
}

std::int16_t FaxBuf::Flush() {
  if ((flags_ & kOpenForWriting) == 0) return err::kOk;
  // Content that never filled a block still has its header in the buffer, so it is split off
  // before the base class flushes the remainder. With nothing buffered, no header is stored.
  if (!header_written_ && block_length_ != available_ && !WriteHeaderUnit()) return err::kFailure;
  return ItemBuf::Flush();
}

}  // namespace po
