// The flat calls on plain files.

#include <cstring>

#include "engine/files/file.h"
#include "engine/flat/flat_api.h"

namespace po {

File* OpenPlainFile(Session* owner, const char* name_block, int mode) {
  if (name_block == nullptr) return nullptr;
  auto* file = new (std::nothrow) File(owner, std::string(name_block + 7));
  if (file == nullptr) return nullptr;
  bool ok = true;
  if (mode & 0x80) ok = file->Create();
  if (ok) {
    // Reached with or without a create, so the file is always opened in the mode asked for: 0x82
    // creates, closes and reopens with mode 2.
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
  // The object goes even when the close failed, so the caller must not use or close the handle
  // again after either result.
  delete file;
  return closed ? err::kOk : err::kInvalidFile;
}

std::uint32_t SeekPlainFile(File* file, std::int32_t offset, int origin) {
  if (file == nullptr) return 0;
  // An origin outside 0 to 2 counts as 0. The result is the position Tell reports afterwards, not
  // the outcome of the seek.
  file->Seek(offset, static_cast<SeekOrigin>(origin < 0 || origin > 2 ? 0 : origin));
  return file->Tell();
}

std::int32_t ReadPlainFile(File* file, void* buffer, std::uint32_t n) {
  return file != nullptr ? static_cast<std::int32_t>(file->Read(buffer, n)) : -1;
}

std::int32_t WritePlainFile(File* file, const void* buffer, std::uint32_t n) {
  return file != nullptr ? static_cast<std::int32_t>(file->Write(buffer, n)) : -1;
}

// A null handle gives 0, the same answer as an empty file.
std::uint32_t PlainFileLength(File* file) { return file != nullptr ? file->Length() : 0; }
std::uint32_t PlainFileFreeSpace(File* file) { return file != nullptr ? file->DiskFree() : 0; }

// The item-stream and image-reader calls are the message layer's
// (messages/streams/flat_item_streams.cpp).

}  // namespace po
