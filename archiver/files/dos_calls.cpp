#include "archiver/files/dos_calls.h"

#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/fatal_end.h"

namespace po::archiver {

FileHandle DosOpen(const std::string& path, std::uint16_t mode) {
  FileHandle handle = kNoHandle;
  if (CurrentEnv()->Open(path, mode, &handle) != kDosOk) return kNoHandle;
  return handle;
}

FileHandle DosCreate(const std::string& path) {
  FileHandle handle = kNoHandle;
  if (CurrentEnv()->Create(path, &handle) != kDosOk) return kNoHandle;
  return handle;
}

bool DosClose(FileHandle handle) {
  if (handle == kNoHandle) return true;
  // The handle's number may come back from the next open: nothing of this
  // file may stay attached to it.
  UnbindCipherHandle(handle);
  return CurrentEnv()->Close(handle) == kDosOk;
}

bool DosDelete(const std::string& path) { return CurrentEnv()->Delete(path) == kDosOk; }

std::uint32_t DosRead(FileHandle handle, std::uint32_t count, void* buffer) {
  Env* env = CurrentEnv();
  for (int attempt = 1;; ++attempt) {
    std::uint32_t got = 0;
    const DosError error = env->Read(handle, buffer, count, &got);
    if (error == kDosOk) return got;
    if (error != kDosAccessDenied || attempt == kDosTries) return 0;
    RetryPause();
  }
}

std::uint32_t DosWrite(FileHandle handle, std::uint32_t count, const void* buffer) {
  InvalidateReadBlock();
  std::uint32_t put = 0;
  if (CurrentEnv()->Write(handle, buffer, count, &put) != kDosOk) return 0;
  return put;
}

void DosSeek(FileHandle handle, std::uint32_t offset) {
  Env* env = CurrentEnv();
  for (int attempt = 1;; ++attempt) {
    std::uint32_t position = 0;
    if (offset <= 0x7FFFFFFFu &&
        env->Seek(handle, static_cast<std::int32_t>(offset), SeekOrigin::kStart, &position) == kDosOk) {
      return;
    }
    if (attempt == kDosTries) EndProgram("database file cannot be accessed.\n", 1);
    RetryPause();
  }
}

std::uint32_t DosTell(FileHandle handle) {
  std::uint32_t position = 0;
  if (CurrentEnv()->Seek(handle, 0, SeekOrigin::kCurrent, &position) != kDosOk) return 0;
  return position;
}

std::uint32_t DosFileSize(FileHandle handle) {
  std::uint32_t position = 0;
  if (CurrentEnv()->Seek(handle, 0, SeekOrigin::kEnd, &position) != kDosOk) return 0;
  return position;
}

std::uint64_t DosDiskFree(const std::string& path) { return CurrentEnv()->DiskFree(path).value_or(0); }

void LockRegionWithRetry(FileHandle handle, std::uint32_t offset) {
  Env* env = CurrentEnv();
  ResetDisk();
  // Whatever was read before the lock may have changed on the disk.
  InvalidateReadBlock();
  for (int attempt = 1;; ++attempt) {
    if (env->Lock(handle, offset, kRegionSize) == kDosOk) return;
    if (attempt == kDosTries) EndProgram("Database file cannot be locked.\n", 1);
    RetryPause();
  }
}

void UnlockRegion(FileHandle handle, std::uint32_t offset) {
  if (CurrentEnv()->Unlock(handle, offset, kRegionSize) != kDosOk) {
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
