// The flat calls on item streams and on the image reader.

#include <new>

#include "engine/flat/flat_api.h"
#include "messages/streams/fax_decrypt.h"
#include "messages/streams/item_buf.h"
#include "messages/streams/item_stream.h"
#include "messages/streams/pcx_file.h"

namespace po {

// The image reader is the fax item's PCX filter.
class ImageReader : public PCXFile {
 public:
  using PCXFile::PCXFile;
};

namespace {

constexpr std::uint16_t kFlatBlockSize = 512;
// What ReadImage asks of the filter: the picture as a PCX file, in pieces.
constexpr std::int32_t kImageReadMode = 9;

}  // namespace

// Takes only an object of kind kItems. The stream belongs to the caller, who ends it with
// CloseItemStream; when Open fails it is deleted here, so null leaves nothing to close.
ItemStream* OpenItemStream(EngineObject* items, std::int32_t content_code, int mode) {
  if (items == nullptr || items->kind() != kind::kItems) return nullptr;
  auto* stream = new (std::nothrow) ItemStream(items, kFlatBlockSize);
  if (stream == nullptr) return nullptr;
  if (stream->Open(content_code, static_cast<std::uint16_t>(mode)) != err::kOk) {
    delete stream;
    return nullptr;
  }
  return stream;
}

EngineError CloseItemStream(ItemStream* stream) {
  if (stream == nullptr) return err::kFailure;
  // The result is kept before the delete, so a failed close still reaches the caller, but the
  // stream is gone either way and must not be used again.
  const EngineError closed = stream->Close();
  delete stream;
  return closed;
}

std::uint32_t ReadItemStream(ItemStream* stream, void* buffer, std::uint32_t n) {
  return stream != nullptr ? stream->Read(buffer, n) : 0;
}

std::uint32_t WriteItemStream(ItemStream* stream, const void* buffer, std::uint32_t n) {
  return stream != nullptr ? stream->Write(buffer, n) : 0;
}

std::uint32_t SeekItemStream(ItemStream* stream, std::uint32_t position, int origin) {
  // A Seek result of -1 comes out as 0xFFFFFFFF, whereas a null stream gives 0.
  return stream != nullptr ? static_cast<std::uint32_t>(stream->Seek(position, origin)) : 0;
}

std::uint32_t TellItemStream(ItemStream* stream) { return stream != nullptr ? stream->Tell() : 0; }

EngineError GetItemStreamAttribute(ItemStream* stream, AttributeCode code, void* buffer, std::size_t size) {
  if (stream == nullptr) return err::kFailure;
  // GetAttribute is not told the buffer's size, so it is checked here: kAttrStreamSize needs 4
  // bytes and other codes 2. A 2-byte buffer is therefore refused for the stream size.
  const std::size_t needed = code == kAttrStreamSize ? 4 : 2;
  if (buffer == nullptr || size < needed) return err::kFailure;
  return stream->GetAttribute(code, buffer);
}

EngineError SetItemStreamAttribute(ItemStream* stream, AttributeCode code, const void* value) {
  return stream != nullptr ? stream->SetAttribute(code, value) : err::kFailure;
}

ImageReader* OpenImageReader(EngineObject* items) {
  if (items == nullptr || items->kind() != kind::kItems) return nullptr;
  return new (std::nothrow) ImageReader(items);
}

std::int32_t ReadImage(ImageReader* reader, void* buffer, std::uint32_t n) {
  return reader != nullptr ? reader->Read(kImageReadMode, n, buffer) : 0;
}

// Before the first data read or seek a reader answers 128, because offsets count the header.
std::uint32_t TellImage(ImageReader* reader) { return reader != nullptr ? reader->reader().TellData() : 0; }

std::uint32_t SeekImage(ImageReader* reader, std::uint32_t offset) {
  if (reader == nullptr) return 0;
  // The result is not passed on, so the caller has to compare the returned position with offset.
  // An offset of 100 lies inside the header and is refused, and the answer is then not 100.
  reader->reader().SeekData(offset);
  return reader->reader().TellData();
}

int CloseImageReader(ImageReader* reader) {
  // Deleting null does nothing, so a failed open can be closed as well.
  delete reader;
  return 0;
}

}  // namespace po
