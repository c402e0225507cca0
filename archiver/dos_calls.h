#pragma once
// SHELVER's DOS file calls, over the platform's Env. Each answers as the DOS
// service did: a handle, a byte count or 1 for success, 0 for failure. The
// last DOS error of a failed call is kept for the caller that logs it.

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace po::archiver {

// Tries of the retried calls, a tenth of a second apart.
inline constexpr int kDosRetries = 200;

// The DOS error of the last call that failed.
DosError LastDosError();

// Opens an existing file (kOpenReadOnly or kOpenReadWrite, deny-none).
FileHandle DosOpen(const std::string& path, std::uint16_t mode);
// Creates a new scratch file only this user may read; never over an
// existing name or through a link.
FileHandle DosCreate(const std::string& path);
// Closing handle 0 succeeds at once.
int DosClose(FileHandle handle);
int DosDelete(const std::string& path);
// Bytes read; a read that another station's lock refuses (DOS error 5) is
// tried again up to 200 times, with a disk reset between.
std::uint32_t DosRead(FileHandle handle, std::uint32_t count, void* buffer);
std::uint32_t DosWrite(FileHandle handle, std::uint32_t count, const void* buffer);
// Positions from the start; after 200 failed tries the program ends with
// "database file cannot be accessed.\n" and exit code 1.
void DosSeek(FileHandle handle, std::uint32_t offset);
// The size of the open file; the position is left at its end. 0 on failure.
std::uint32_t DosFileSize(FileHandle handle);
// The wait between tries: a tenth of a second, then a disk reset.
void WaitBetweenTries();

// Closes its handle when it goes out of scope.
class DosHandle {
 public:
  explicit DosHandle(FileHandle handle) : handle_(handle) {}
  ~DosHandle() { DosClose(handle_); }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;
  FileHandle get() const { return handle_; }
  // Closes now; the result of DosClose.
  int Close() {
    const int closed = DosClose(handle_);
    handle_ = kNoHandle;
    return closed;
  }

 private:
  FileHandle handle_;
};

}  // namespace po::archiver
