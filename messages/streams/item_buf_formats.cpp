/*
 * Maps content codes to sub-streams and decides whether an open finds a stream or makes it. Text,
 * file and form opens run OpenCommon first, then OpenExisting for reading or MakeStream for
 * writing; images can only be read. After that the base class does the buffering and calls
 * FindEntry again to seek or to reach attributes. An image without a stored header stream gets one
 * from memory through ImageBuf's ReadBlock.
 */
#include "messages/streams/item_buf_formats.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/stream_entries.h"

namespace po {
namespace {

// The sub-stream of a file item's content code, or -1 for none.
std::int32_t FileSubStream(std::int32_t code) {
  switch (code) {
    case 0:
    case 8: return 0;
    case 0x18: return 2;
    case 0x28: return 1;
    case 0x48: return 3;
    case 0x88: return 4;
    default: return -1;
  }
}

std::int32_t FormSubStream(std::int32_t code) {
  if (code == 0x20) return 0;
  if (code == 0x21) return 1;
  return -1;
}

}  // namespace

// Text.

std::uint8_t* TextBuf::FindEntry(std::int32_t code) {
  // Only the body code is translated. The others are cut to 16 bits, so -1 looks for sub-stream
  // 0xFFFF.
  return FindSubStream(*streams_, code == 2 ? kBodySubStream : static_cast<std::uint16_t>(code));
}

std::int16_t TextBuf::Open(std::int32_t code, std::uint16_t flags) {
  if (const std::int16_t common = OpenCommon(code, flags); common != err::kOk) return common;
  scrambled_ = code != -1;
  if ((flags & kOpenForReading) != 0) return OpenExisting(code);
  std::int16_t made = err::kOk;
  switch (code) {
    case 2:
      // The attribute stream has to be in place before the body is made; if that fails, no body is
      // made.
      made = EnsureAttributeStream(*streams_);
      if (made == err::kOk) made = MakeStream(*streams_, kBodySubStream, item_type::kText, kBodyClass);
      break;
    case 1: made = MakeStream(*streams_, kAttributeSubStream, item_type::kText, kAttributeClass); break;
    case -1: made = MakeStream(*streams_, kRawSubStream, item_type::kText, 0); break;
    default: return err::kUnknownSegment;
  }
  return made == err::kOk ? err::kOk : err::kFailure;
}

// Image.

std::uint8_t* ImageBuf::FindEntry(std::int32_t code) {
  // Only the item's first two entries hold its picture and its header.
  const std::uint32_t count = std::min<std::uint32_t>(streams_->Count(), 2);
  for (std::uint32_t id = 1; id <= count; ++id) {
    // The matching entry is left current, and the reads that follow depend on that.
    streams_->SetCurrent(id);
    std::uint8_t* field = streams_->CurrentEntryField();
    if (field == nullptr) return nullptr;
    const bool header = StreamEntry(field).sub_stream() == kRawSubStream;
    // Any sub-stream number but kRawSubStream counts as picture data, since there the number is
    // the image kind.
    if ((code == 4 && !header) || (code == 0x14 && header)) return field;
  }
  return nullptr;
}

std::int16_t ImageBuf::Open(std::int32_t code, std::uint16_t flags) {
  if (const std::int16_t common = OpenCommon(code, flags); common != err::kOk) return common;
  scrambled_ = false;  // stored picture data is not transposed
  if ((flags & kOpenForReading) == 0) return err::kFailure;
  if (code != 4 && code != 0x14) return err::kFailure;
  if (FindEntry(code) != nullptr) {
    RewindStream(*streams_);
    return err::kOk;
  }
  // Only the header can be made up, and only when the item has a first entry to take its kind and
  // class word from.
  if (code != 0x14 || FirstEntry(*streams_) == nullptr) return err::kFailure;
  const StreamEntry data(FirstEntry(*streams_));
  made_up_ = MakeImageFileHeader(data.sub_stream(), data.class_word());
  // Stays set for the object's life; ItemStream builds a new ImageBuf for each Open.
  synthesized_ = true;
  synthesized_read_ = 0;
  return err::kOk;
}

std::uint32_t ImageBuf::ReadBlock(std::uint32_t n, std::uint8_t* block) {
  if (!synthesized_) return ItemBuf::ReadBlock(n, block);
  // With 100-byte blocks the 182 bytes go out as 100 and then 82. The first 8 bytes of made_up_
  // are left out, as a stored header stream lacks them too.
  const std::uint32_t left = kImageHeaderBody - std::min(synthesized_read_, kImageHeaderBody);
  const std::uint32_t got = std::min(n, left);
  std::memcpy(block, made_up_.data() + kImageHeaderLead + synthesized_read_, got);
  synthesized_read_ += got;
  // Set here because the last block can be exactly n bytes long, which does not look like a short
  // read.
  if (synthesized_read_ >= kImageHeaderBody) end_ = true;
  return got;
}

// File.

FileBuf::FileBuf(Seg* streams, std::uint16_t block_size, std::int32_t code)
    : ItemBuf(streams, code == 0x18 ? 256 : block_size) {}

std::uint8_t* FileBuf::FindEntry(std::int32_t code) {
  const std::int32_t sub_stream = FileSubStream(code);
  if (sub_stream < 0) return nullptr;
  return FindSubStream(*streams_, static_cast<std::uint16_t>(sub_stream), true);
}

std::int16_t FileBuf::Open(std::int32_t code, std::uint16_t flags) {
  if (const std::int16_t common = OpenCommon(code, flags); common != err::kOk) return common;
  if ((flags & kOpenForReading) != 0) return OpenExisting(code);
  // Code 0 reads the body but cannot make it; a writer has to use 8.
  const std::int32_t sub_stream = code == 0 ? -1 : FileSubStream(code);
  if (sub_stream < 0) return err::kUnknownSegment;
  const std::int16_t made = MakeStream(*streams_, static_cast<std::uint16_t>(sub_stream), item_type::kFile, 0);
  return made == err::kOk ? err::kOk : err::kFailure;
}

// Form.

std::uint8_t* FormBuf::FindEntry(std::int32_t code) {
  const std::int32_t sub_stream = FormSubStream(code);
  if (sub_stream < 0) return nullptr;
  return FindSubStream(*streams_, static_cast<std::uint16_t>(sub_stream), true);
}

std::int16_t FormBuf::Open(std::int32_t code, std::uint16_t flags) {
  if (const std::int16_t common = OpenCommon(code, flags); common != err::kOk) return common;
  if ((flags & kOpenForReading) != 0) return OpenExisting(code);
  // The code is checked before MakeStream, so an unknown one leaves the item's streams alone.
  const std::int32_t sub_stream = FormSubStream(code);
  if (sub_stream < 0) return err::kUnknownSegment;
  const std::int16_t made = MakeStream(*streams_, static_cast<std::uint16_t>(sub_stream), item_type::kForm, 0);
  return made == err::kOk ? err::kOk : err::kFailure;
}

}  // namespace po
