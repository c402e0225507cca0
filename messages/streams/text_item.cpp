/*
 * Reaches one item's content streams by code, through a Seg that holds the current entry. Open
 * makes a stream current for reading from its start, Select for writing afresh; Read and Write
 * then act on that entry, whatever stream the mode names. These calls end in the base Filter,
 * which gets the count already moved.
 */
#include "messages/streams/text_item.h"

#include "engine/base/engine_error.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/stream_entries.h"

namespace po {
namespace {

std::uint16_t SubStreamOf(std::int32_t code) {
  return code == 2 || code == 8 ? kBodySubStream : static_cast<std::uint16_t>(code);
}

}  // namespace

TextItem::TextItem(EngineObject* items) : Filter(items), streams_(std::make_unique<Seg>(items, kStreamSelector)) {}

// Defined here, where Seg is a complete type: unique_ptr needs that to delete it, and the header
// only declares the class.
TextItem::~TextItem() = default;

std::uint8_t* TextItem::FindEntry(std::int32_t code) { return FindSubStream(*streams_, SubStreamOf(code)); }

std::uint32_t TextItem::StreamSize(std::int32_t code) {
  // The lookup changes the current entry, so asking for another stream's size redirects a transfer
  // under way.
  std::uint8_t* field = FindEntry(code);
  return field != nullptr ? StreamEntry(field).length() : 0;
}

std::int32_t TextItem::Open(std::int32_t value, std::int32_t code) {
  if (FindEntry(code) == nullptr) return err::kNoContent;
  RewindStream(*streams_);
  return Filter::Open(value, code);
}

std::int32_t TextItem::Close(std::int32_t value) {
  streams_->FlushStream();
  return Filter::Close(value) == 0 ? 0 : err::kFailure;
}

std::int32_t TextItem::Select(std::int32_t code) {
  std::int16_t made = err::kOk;
  switch (code) {
    case 0:
    case 2:
      // The attribute stream comes first because this call leaves the current entry undefined;
      // MakeStream then makes the body current for the writes that follow.
      made = EnsureAttributeStream(*streams_);
      if (made == err::kOk) made = MakeStream(*streams_, kBodySubStream, code == 2 ? item_type::kText : 0, kBodyClass);
      break;
    case 8: made = MakeStream(*streams_, kBodySubStream, item_type::kFile, kBodyClass); break;
    case 1: made = MakeStream(*streams_, kAttributeSubStream, item_type::kText, kAttributeClass); break;
    case 3: made = MakeStream(*streams_, 3, item_type::kFile, 0); break;
    case -1: made = MakeStream(*streams_, kRawSubStream, item_type::kText, 0); break;
    default: return err::kUnknownSegment;
  }
  if (made != err::kOk) return made;
  return Filter::Select(code);
}

// Mode -1 carries the moved bit too; it is the plain transfer, so it is
// told apart first: otherwise a raw read or write would move nothing.
std::int32_t TextItem::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  if (mode == -1 || (mode & kMovedBit) == 0) {
    // From here n is the count really moved, and the bit set below tells a filter with this same
    // test to leave the bytes alone.
    n = streams_->ReadStream(n, buffer, mode != -1);
    mode |= kMovedBit;
  }
  return Filter::Read(mode, n, buffer);
}

std::int32_t TextItem::Write(std::int32_t mode, std::uint32_t n, const void* buffer) {
  if (mode == -1 || (mode & kMovedBit) == 0) {
    n = streams_->WriteStream(n, buffer, mode != -1);
    mode |= kMovedBit;
  }
  return Filter::Write(mode, n, buffer);
}

}  // namespace po
