/*
 * Turns Env calls, which report by error code, into plain answers where 0 or kNoHandle means
 * failure. Succeeded keeps the latest failure in one shared variable that LastDosError reads.
 * DosRead and DosSeek repeat a failed call after WaitBetweenTries; the other calls try once.
 */
#include "archiver/dos_calls.h"

#include "archiver/quit_program.h"

namespace po::archiver {
namespace {

DosError g_last_error = kDosOk;

// Records a failure; true when the call went well.
bool Succeeded(DosError error) {
  // Success does not clear an older error, so LastDosError is meaningful only right after a call
  // that answered failure.
  if (error != kDosOk) g_last_error = error;
  return error == kDosOk;
}

}  // namespace

DosError LastDosError() { return g_last_error; }

void WaitBetweenTries() {
  CurrentEnv()->WaitTenths(1);
  CurrentEnv()->Flush();
}

FileHandle DosOpen(const std::string& path, std::uint16_t mode) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->Open(path, mode, &handle)) ? handle : kNoHandle;
}

FileHandle DosCreate(const std::string& path) {
  FileHandle handle = kNoHandle;
  return Succeeded(CurrentEnv()->CreatePrivateNew(path, &handle)) ? handle : kNoHandle;
}

int DosClose(FileHandle handle) {
  // DosHandle::Close leaves kNoHandle behind, so its destructor ends here and does not close the
  // handle twice.
  if (handle == kNoHandle) return 1;
  return Succeeded(CurrentEnv()->Close(handle)) ? 1 : 0;
}

int DosDelete(const std::string& path) { return Succeeded(CurrentEnv()->Delete(path)) ? 1 : 0; }

std::uint32_t DosRead(FileHandle handle, std::uint32_t count, void* buffer) {
  for (int tries = 1;; ++tries) {
    std::uint32_t got = 0;
    const DosError error = CurrentEnv()->Read(handle, buffer, count, &got);
    if (Succeeded(error)) return got;
    // Only a refused read is repeated. The 200th refusal returns without another wait, so the
    // waits add up to 19.9 seconds at most.
    if (error != kDosAccessDenied || tries == kDosRetries) return 0;
    WaitBetweenTries();
  }
}

std::uint32_t DosWrite(FileHandle handle, std::uint32_t count, const void* buffer) {
  std::uint32_t put = 0;
  Succeeded(CurrentEnv()->Write(handle, buffer, count, &put));
  return put;
}

void DosSeek(FileHandle handle, std::uint32_t offset) {
  constexpr std::string_view kCannotAccess = "database file cannot be accessed.\n";
  // No try can reach a position past what a DOS seek addresses.
  if (offset > 0x7FFFFFFFu) QuitWithMessage(kCannotAccess, 1);
  for (int tries = 1;; ++tries) {
    std::uint32_t position = 0;
    // The check above keeps this cast from going negative. Unlike in DosRead, every error is tried
    // again.
    if (Succeeded(CurrentEnv()->Seek(handle, static_cast<std::int32_t>(offset), SeekOrigin::kStart, &position))) {
      return;
    }
    if (tries == kDosRetries) QuitWithMessage(kCannotAccess, 1);
    WaitBetweenTries();
  }
}

std::uint32_t DosFileSize(FileHandle handle) {
  std::uint32_t end = 0;
  return Succeeded(CurrentEnv()->Seek(handle, 0, SeekOrigin::kEnd, &end)) ? end : 0;
}

}  // namespace po::archiver
