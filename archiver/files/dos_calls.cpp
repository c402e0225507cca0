#include "archiver/files/dos_calls.h"

#include <unordered_map>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/fatal_end.h"

namespace po::archiver {
namespace {

DosError g_last_error = kDosOk;

// Keeps the error of a failed call; true when the call went well.
bool Succeeded(DosError error) {
  if (error != kDosOk) g_last_error = error;
  return error == kDosOk;
}

// The file position of a handle this layer opened: where the caller has
// put it, and whether the system's position still has to be moved there.
struct KnownPosition {
  std::uint32_t position = 0;
  bool seek_pending = false;
};
std::unordered_map<FileHandle, KnownPosition>& KnownPositions() {
  static std::unordered_map<FileHandle, KnownPosition> positions;
  return positions;
}

KnownPosition* KnownPositionOf(FileHandle handle) {
  auto& positions = KnownPositions();
  const auto found = positions.find(handle);
  return found == positions.end() ? nullptr : &found->second;
}

FileHandle Opened(FileHandle handle) {
  if (handle != kNoHandle) KnownPositions()[handle] = KnownPosition{};
  return handle;
}

constexpr std::string_view kCannotAccess = "database file cannot be accessed.\n";

// The system's seek, retried; fatal when it keeps failing.
void SeekNow(FileHandle handle, std::uint32_t offset) {
  Env* env = CurrentEnv();
  for (int attempt = 1;; ++attempt) {
    std::uint32_t position = 0;
    if (Succeeded(env->Seek(handle, static_cast<std::int32_t>(offset), SeekOrigin::kStart, &position))) return;
    if (attempt == kDosTries) EndProgram(kCannotAccess, 1);
    RetryPause();
  }
}

// Makes the system's position the known one before a read or a write;
// the known position to advance afterwards, or null for a handle the layer
// does not know.
KnownPosition* PlaceForTransfer(FileHandle handle) {
  KnownPosition* known = KnownPositionOf(handle);
  if (known != nullptr && known->seek_pending) {
    SeekNow(handle, known->position);
    known->seek_pending = false;
  }
  return known;
}

// After a read or a write of `moved` bytes (0 and failed: the system's
// position is then not sure, and is set again before the next transfer).
void AdvanceAfterTransfer(KnownPosition* known, std::uint32_t moved, bool failed) {
  if (known == nullptr) return;
  known->position += moved;
  if (failed) known->seek_pending = true;
}

}  // namespace

DosError LastDosError() { return g_last_error; }

FileHandle DosOpen(const std::string& path, std::uint16_t mode) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->Open(path, mode, &handle)) ? Opened(handle) : kNoHandle;
}

FileHandle DosCreate(const std::string& path) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->CreatePrivateNew(path, &handle)) ? Opened(handle) : kNoHandle;
}

FileHandle DosOpenPlain(const std::string& path, std::uint16_t mode) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->OpenUnlinked(path, mode, &handle)) ? Opened(handle) : kNoHandle;
}

bool DosTruncate(FileHandle handle, std::uint32_t length) {
  InvalidateReadBlock();
  return Succeeded(CurrentEnv()->SetLength(handle, length));
}

bool DosClose(FileHandle handle) {
  if (handle == kNoHandle) return true;
  // The handle's number may come back from the next open: nothing of this
  // file may stay attached to it.
  UnbindCipherHandle(handle);
  ForgetDosHandle(handle);
  return Succeeded(CurrentEnv()->Close(handle));
}

void ForgetDosHandle(FileHandle handle) { KnownPositions().erase(handle); }

bool DosDelete(const std::string& path) { return Succeeded(CurrentEnv()->Delete(path)); }

std::uint32_t DosRead(FileHandle handle, std::uint32_t count, void* buffer) {
  Env* env = CurrentEnv();
  KnownPosition* known = PlaceForTransfer(handle);
  for (int attempt = 1;; ++attempt) {
    std::uint32_t got = 0;
    const DosError error = env->Read(handle, buffer, count, &got);
    if (Succeeded(error)) {
      AdvanceAfterTransfer(known, got, false);
      return got;
    }
    if (error != kDosAccessDenied || attempt == kDosTries) {
      AdvanceAfterTransfer(known, 0, true);
      return 0;
    }
    RetryPause();
  }
}

std::uint32_t DosReadAt(FileHandle handle, std::uint32_t offset, std::uint32_t count, void* buffer) {
  Env* env = CurrentEnv();
  // An environment may read at an offset by seeking: the system's position
  // is set again before the next transfer.
  if (KnownPosition* known = KnownPositionOf(handle)) known->seek_pending = true;
  for (int attempt = 1;; ++attempt) {
    std::uint32_t got = 0;
    const DosError error = env->ReadAt(handle, offset, buffer, count, &got);
    if (Succeeded(error)) return got;
    if (error != kDosAccessDenied || attempt == kDosTries) return 0;
    RetryPause();
  }
}

std::uint32_t DosWrite(FileHandle handle, std::uint32_t count, const void* buffer) {
  InvalidateReadBlock();
  KnownPosition* known = PlaceForTransfer(handle);
  std::uint32_t put = 0;
  if (!Succeeded(CurrentEnv()->Write(handle, buffer, count, &put))) {
    AdvanceAfterTransfer(known, 0, true);
    return 0;
  }
  AdvanceAfterTransfer(known, put, false);
  return put;
}

void DosSeek(FileHandle handle, std::uint32_t offset) {
  // No try can reach a position past what a DOS seek addresses.
  if (offset > 0x7FFFFFFFu) EndProgram(kCannotAccess, 1);
  if (KnownPosition* known = KnownPositionOf(handle)) {
    *known = KnownPosition{offset, true};
    return;
  }
  SeekNow(handle, offset);
}

std::uint32_t DosTell(FileHandle handle) {
  if (const KnownPosition* known = KnownPositionOf(handle)) return known->position;
  std::uint32_t position = 0;
  return Succeeded(CurrentEnv()->Seek(handle, 0, SeekOrigin::kCurrent, &position)) ? position : 0;
}

std::uint32_t DosFileSize(FileHandle handle) {
  std::uint32_t position = 0;
  const bool sized = Succeeded(CurrentEnv()->Seek(handle, 0, SeekOrigin::kEnd, &position));
  if (KnownPosition* known = KnownPositionOf(handle)) {
    *known = sized ? KnownPosition{position, false} : KnownPosition{known->position, true};
  }
  return sized ? position : 0;
}

std::uint64_t DosDiskFree(const std::string& path) { return CurrentEnv()->DiskFree(path).value_or(0); }

bool TryLockRegion(FileHandle handle, std::uint32_t offset, std::uint32_t length) {
  Env* env = CurrentEnv();
  ResetDisk();
  // Whatever was read before the lock may have changed on the disk.
  InvalidateReadBlock();
  for (int attempt = 1;; ++attempt) {
    if (Succeeded(env->Lock(handle, offset, length))) return true;
    if (attempt == kDosTries) return false;
    RetryPause();
  }
}

void LockRegionWithRetry(FileHandle handle, std::uint32_t offset) {
  if (!TryLockRegion(handle, offset)) EndProgram("Database file cannot be locked.\n", 1);
}

void UnlockRegion(FileHandle handle, std::uint32_t offset) {
  if (!Succeeded(CurrentEnv()->Unlock(handle, offset, kRegionSize))) {
    EndProgram("Database file cannot be unlocked.\n", 1);
  }
}

void SetSharingRetry(int) {}

void ResetDisk() { CurrentEnv()->Flush(); }

void RetryPause() {
  CurrentEnv()->WaitTenths(1);
  ResetDisk();
}

}  // namespace po::archiver
