/*
 * Opens one buffered stream at a time for an item and passes the handle's calls on to it. Open
 * turns the content code into a format, checks it against format_, and builds the matching buffer
 * over the Seg this object owns. Without an open stream the other calls give 0 or -1. ItemBuf's
 * destructor writes nothing out, so a writer has to be closed before the next Open for its last
 * partial block to be stored.
 */
#include "messages/streams/item_stream.h"

#include "engine/base/engine_error.h"
#include "engine/base/engine_object.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/streams/fax_buf.h"
#include "messages/streams/item_buf_formats.h"

namespace po {
namespace {

// The format (item type) of a content code, 0 for an unknown code.
std::int16_t FormatOf(std::int32_t code) {
  switch (code) {
    case 2:
    case 1:
    case -1: return item_type::kText;
    case 4:
    case 0x14: return item_type::kImage;
    case 8:
    case 0x18:
    case 0x28:
    case 0x48:
    case 0x88: return item_type::kFile;
    case 0x10: return item_type::kFax;
    case 0x20:
    case 0x21: return item_type::kForm;
    default: return 0;
  }
}

}  // namespace

ItemStream::ItemStream(EngineObject* items, std::uint16_t block_size)
    : streams_(std::make_unique<Seg>(items, kStreamSelector)), block_size_(block_size) {
  std::uint16_t type = 0;
  // Without a type format_ stays -1, and the first known code opened chooses the format.
  if (items != nullptr && items->GetAttribute(kAttrItemType, &type, sizeof type) == &type) {
    format_ = static_cast<std::int16_t>(type);
  }
}

// Defined here, where Seg and ItemBuf are complete types. buffer_ is declared after streams_ and
// so goes first, which it must, since it points to the Seg.
ItemStream::~ItemStream() = default;

std::int16_t ItemStream::Open(std::int32_t code, std::uint16_t flags) {
  // Released before the checks, so a refused Open leaves no stream open.
  buffer_.reset();
  const std::int16_t format = FormatOf(code);
  if (format == 0) return err::kFailure;
  if (format_ != -1 && format_ != format) return err::kFailure;
  // From here on other formats are refused, whether or not this open succeeds.
  format_ = format;
  switch (format) {
    case item_type::kText: buffer_ = std::make_unique<TextBuf>(streams_.get(), block_size_); break;
    case item_type::kImage: buffer_ = std::make_unique<ImageBuf>(streams_.get(), block_size_); break;
    case item_type::kFile: buffer_ = std::make_unique<FileBuf>(streams_.get(), block_size_, code); break;
    case item_type::kFax: buffer_ = std::make_unique<FaxBuf>(streams_.get()); break;
    default: buffer_ = std::make_unique<FormBuf>(streams_.get(), block_size_); break;
  }
  // Bit 0 alone decides; the buffer gets exactly one direction.
  const std::uint16_t buffer_flags = (flags & 1) != 0 ? kOpenForReading : kOpenForWriting;
  const std::int16_t opened = buffer_->Open(code, buffer_flags);
  if (opened != err::kOk) buffer_.reset();
  return opened;
}

std::uint32_t ItemStream::Read(void* buffer, std::uint32_t n) { return buffer_ ? buffer_->Read(n, buffer) : 0; }

std::uint32_t ItemStream::Write(const void* buffer, std::uint32_t n) {
  return buffer_ ? buffer_->Write(n, buffer) : 0;
}

std::int32_t ItemStream::Seek(std::uint32_t position, int origin) {
  return buffer_ ? buffer_->Seek(position, origin) : err::kFailure;
}

std::uint32_t ItemStream::Tell() const { return buffer_ ? buffer_->Tell() : 0; }

std::int16_t ItemStream::Close() {
  if (!buffer_) return err::kFailure;
  const std::int16_t closed = buffer_->Close();
  buffer_.reset();
  return closed;
}

std::int16_t ItemStream::SetAttribute(AttributeCode code, const void* value) {
  if (value == nullptr || !buffer_) return err::kFailure;
  return buffer_->SetAttribute(code, value);
}

std::int16_t ItemStream::GetAttribute(AttributeCode code, void* buffer) {
  if (buffer == nullptr || !buffer_) return err::kFailure;
  return buffer_->GetAttribute(code, buffer);
}

}  // namespace po
