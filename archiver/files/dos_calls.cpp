#include "archiver/files/dos_calls.h"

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

}  // namespace

DosError LastDosError() { return g_last_error; }

FileHandle DosOpen(const std::string& path, std::uint16_t mode) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->Open(path, mode, &handle)) ? handle : kNoHandle;
}

FileHandle DosCreate(const std::string& path) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->CreatePrivateNew(path, &handle)) ? handle : kNoHandle;
}

FileHandle DosOpenPlain(const std::string& path, std::uint16_t mode) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->OpenUnlinked(path, mode, &handle)) ? handle : kNoHandle;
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
  return Succeeded(CurrentEnv()->Close(handle));
}

bool DosDelete(const std::string& path) { return Succeeded(CurrentEnv()->Delete(path)); }

std::uint32_t DosRead(FileHandle handle, std::uint32_t count, void* buffer) {
  Env* env = CurrentEnv();
  for (int attempt = 1;; ++attempt) {
    std::uint32_t got = 0;
    const DosError error = env->Read(handle, buffer, count, &got);
    if (Succeeded(error)) return got;
    if (error != kDosAccessDenied || attempt == kDosTries) return 0;
    RetryPause();
  }
}

std::uint32_t DosWrite(FileHandle handle, std::uint32_t count, const void* buffer) {
  InvalidateReadBlock();
  std::uint32_t put = 0;
  if (!Succeeded(CurrentEnv()->Write(handle, buffer, count, &put))) return 0;
  return put;
}

void DosSeek(FileHandle handle, std::uint32_t offset) {
  constexpr std::string_view kCannotAccess = "database file cannot be accessed.\n";
  // No try can reach a position past what a DOS seek addresses.
  if (offset > 0x7FFFFFFFu) EndProgram(kCannotAccess, 1);
  Env* env = CurrentEnv();
  for (int attempt = 1;; ++attempt) {
    std::uint32_t position = 0;
    if (Succeeded(env->Seek(handle, static_cast<std::int32_t>(offset), SeekOrigin::kStart, &position))) return;
    if (attempt == kDosTries) EndProgram(kCannotAccess, 1);
    RetryPause();
  }
}

std::uint32_t DosTell(FileHandle handle) {
  std::uint32_t position = 0;
  return Succeeded(CurrentEnv()->Seek(handle, 0, SeekOrigin::kCurrent, &position)) ? position : 0;
}

std::uint32_t DosFileSize(FileHandle handle) {
  std::uint32_t position = 0;
  return Succeeded(CurrentEnv()->Seek(handle, 0, SeekOrigin::kEnd, &position)) ? position : 0;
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
