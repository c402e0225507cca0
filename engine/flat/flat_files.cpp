// The flat calls on plain files, item streams and the image reader.

#include <cstring>

#include "engine/files/file.h"
#include "engine/flat/flat_api.h"
#include "engine/base/not_available.h"

namespace po {

File* OpenPlainFile(Session* owner, const char* name_block, int mode) {
  if (name_block == nullptr) return nullptr;
  auto* file = new (std::nothrow) File(owner, std::string(name_block + 7));
  if (file == nullptr) return nullptr;
  bool ok = true;
  if (mode & 0x80) ok = file->Create();
  if (ok) {
    file->Close();
    ok = file->Open(static_cast<std::uint16_t>(mode & 0x7F));
  }
  if (!ok) {
    delete file;
    return nullptr;
  }
  return file;
}

EngineError ClosePlainFile(File* file) {
  if (file == nullptr) return err::kInvalidFile;
  bool closed = file->Close();
  delete file;
  return closed ? err::kOk : err::kInvalidFile;
}

std::uint32_t SeekPlainFile(File* file, std::int32_t offset, int origin) {
  if (file == nullptr) return 0;
  file->Seek(offset, static_cast<SeekOrigin>(origin < 0 || origin > 2 ? 0 : origin));
  return file->Tell();
}

std::int32_t ReadPlainFile(File* file, void* buffer, std::uint32_t n) {
  return file != nullptr ? static_cast<std::int32_t>(file->Read(buffer, n)) : -1;
}

std::int32_t WritePlainFile(File* file, const void* buffer, std::uint32_t n) {
  return file != nullptr ? static_cast<std::int32_t>(file->Write(buffer, n)) : -1;
}

std::uint32_t PlainFileLength(File* file) { return file != nullptr ? file->Length() : 0; }
std::uint32_t PlainFileFreeSpace(File* file) { return file != nullptr ? file->DiskFree() : 0; }

// Item streams and the image reader belong to the message layer; until it
// exists no stream can be opened, so every other call sees a null handle.
ItemStream* OpenItemStream(EngineObject* items, std::int32_t, int) {
  if (items != nullptr) NotYetAvailable("OpenItemStream");
  return nullptr;
}
EngineError CloseItemStream(ItemStream*) { return err::kFailure; }
std::uint32_t ReadItemStream(ItemStream*, void*, std::uint32_t) { return 0; }
std::uint32_t WriteItemStream(ItemStream*, const void*, std::uint32_t) { return 0; }
std::uint32_t SeekItemStream(ItemStream*, std::uint32_t, int) { return 0; }
std::uint32_t TellItemStream(ItemStream*) { return 0; }
EngineError GetItemStreamAttribute(ItemStream*, AttributeCode, void*, std::size_t) { return err::kFailure; }
EngineError SetItemStreamAttribute(ItemStream*, AttributeCode, const void*) { return err::kFailure; }

ImageReader* OpenImageReader(EngineObject* items) {
  if (items != nullptr) NotYetAvailable("OpenImageReader");
  return nullptr;
}
std::int32_t ReadImage(ImageReader*, void*, std::uint32_t) { return 0; }
std::uint32_t TellImage(ImageReader*) { return 0; }
std::uint32_t SeekImage(ImageReader*, std::uint32_t) { return 0; }
int CloseImageReader(ImageReader*) { return 0; }

}  // namespace po
