#pragma once
// The archiver's DOS file calls, over the platform environment: handles,
// reads refused by another station's lock retried, seeks and region locks
// retried 200 times a tenth of a second apart and then fatal. A call that
// fails keeps its DOS error for the caller that reports it.
//
// For a handle these calls opened, the layer knows the file position
// itself: a seek only notes where the next read or write is to start (the
// system's seek is made by that read or write, with the seek's retries and
// fatal end), and a tell answers from what the layer knows. The record
// readers seek and tell many times between two reads.

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace po::archiver {

// Tries of a seek, a region lock and a read refused with access denied.
inline constexpr int kDosTries = 200;
// Every region lock covers 512 bytes.
inline constexpr std::uint32_t kRegionSize = 512;

// Open modes: read-only and read-write, both deny-none.
inline constexpr std::uint16_t kModeRead = kOpenReadOnly;
inline constexpr std::uint16_t kModeReadWrite = kOpenReadWrite;

// The DOS error of the last call that failed.
DosError LastDosError();

// The handle, or kNoHandle on failure.
FileHandle DosOpen(const std::string& path, std::uint16_t mode);
// Creates a new file only this user may read (scratch and archive files);
// never over an existing name or through a link.
FileHandle DosCreate(const std::string& path);
// Opens an existing plain file: a link, directory or device by the name
// is refused (kNoHandle) and left as it is.
FileHandle DosOpenPlain(const std::string& path, std::uint16_t mode);
// Cuts the file back to `length` bytes; false when it could not be.
bool DosTruncate(FileHandle handle, std::uint32_t length);
// Forgets the handle's cipher binding and the read block first; closing
// handle 0 succeeds at once.
bool DosClose(FileHandle handle);
// Forgets what the layer knows of a handle that is closed without DosClose.
void ForgetDosHandle(FileHandle handle);
bool DosDelete(const std::string& path);
// Bytes read; access denied (another station's lock) is retried.
std::uint32_t DosRead(FileHandle handle, std::uint32_t count, void* buffer);
// The same at `offset`, in one call, with the same retries; where the file
// position is left is not said.
std::uint32_t DosReadAt(FileHandle handle, std::uint32_t offset, std::uint32_t count, void* buffer);
// Bytes written. Every write makes the cipher layer's read block invalid.
std::uint32_t DosWrite(FileHandle handle, std::uint32_t count, const void* buffer);
// Positions at `offset` from the start; fatal after 200 failed tries, and
// at once for an offset no DOS seek reaches.
void DosSeek(FileHandle handle, std::uint32_t offset);
// The current position (0 when it cannot be had).
std::uint32_t DosTell(FileHandle handle);
// The size; leaves the position at the end. 0 on failure.
std::uint32_t DosFileSize(FileHandle handle);
// Free bytes on the drive that holds `path`; 0 for a drive that does not
// exist.
std::uint64_t DosDiskFree(const std::string& path);
// Locks the 512 bytes at `offset`: a disk reset first, 200 tries, then
// fatal. Makes the read block invalid, so that what is read under the lock
// comes from the disk.
void LockRegionWithRetry(FileHandle handle, std::uint32_t offset);
// Locks the `length` bytes at `offset` with the same tries, but answers
// false instead of ending the program when they are used up.
bool TryLockRegion(FileHandle handle, std::uint32_t offset, std::uint32_t length = kRegionSize);
// No retry; a failure is fatal.
void UnlockRegion(FileHandle handle, std::uint32_t offset);
// The DOS sharing retry count has no counterpart here: does nothing.
void SetSharingRetry(int flag);
// The disk reset: written data reaches the disk.
void ResetDisk();
// The pause between tries: a tenth of a second, then a disk reset.
void RetryPause();

// Closes its handle when it goes out of scope.
class DosHandle {
 public:
  explicit DosHandle(FileHandle handle) : handle_(handle) {}
  ~DosHandle() { DosClose(handle_); }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;
  FileHandle get() const { return handle_; }
  // Closes now; the result of DosClose.
  bool Close() {
    const bool closed = DosClose(handle_);
    handle_ = kNoHandle;
    return closed;
  }

 private:
  FileHandle handle_;
};

}  // namespace po::archiver
