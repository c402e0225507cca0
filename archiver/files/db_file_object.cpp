// Opening, closing and the update bracket of a database file.
#include "archiver/files/db_file_object.h"

#include <algorithm>
#include <vector>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/cipher/cipher_primitives.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"

namespace po::archiver {
namespace {

constexpr Dbp kLevelWord = 118;
constexpr std::uint16_t kFirstCheckedLevel = 3;

bool& ReadOnlyFlag() {
  static bool read_only = true;
  return read_only;
}

// Every file object alive, so that the fatal path can abandon them all.
std::vector<DbFileObject*>& Registry() {
  static std::vector<DbFileObject*> files;
  return files;
}

void EmptySlots(DbFileObject& file) {
  file.mapped_pages.fill(-1);
  file.cache_index.fill(-1);
}

void ReopenOrEnd(DbFileObject& file, std::uint16_t mode) {
  if (!ReopenDbFile(file, mode)) EndProgram("Database file cannot be opened.\n", 1);
}

}  // namespace

DbFileObject::DbFileObject() {
  mapped_pages.fill(-1);
  cache_index.fill(-1);
  Registry().push_back(this);
}

DbFileObject::~DbFileObject() {
  AbandonDbFile(*this);
  auto& files = Registry();
  files.erase(std::remove(files.begin(), files.end(), this), files.end());
}

void SetReadOnlyAccess(bool read_only) { ReadOnlyFlag() = read_only; }
bool ReadOnlyAccess() { return ReadOnlyFlag(); }

void InitDbFileObject(DbFileObject& file) {
  file.handle = kNoHandle;
  file.file_number = -1;
  file.lock_state = kUnlocked;
  file.reopen_flag = 0;
  file.page_check = 0;
  EmptySlots(file);
}

bool OpenDbFile(DbFileObject& file, int flags) {
  file.lock_state = kUnlocked;
  file.reopen_flag = 0;
  file.page_check = 0;
  EmptySlots(file);
  const bool locked_for_good = (flags & kOpenLockedForGood) != 0;
  const std::uint16_t mode = ReadOnlyAccess() && !locked_for_good ? kModeRead : kModeReadWrite;
  file.handle = DosOpen(file.path, mode);
  if (file.handle == kNoHandle) return false;
  if (locked_for_good) {
    // A file another station keeps locked through every try is one that
    // cannot be opened now: the caller decides what that means.
    if (!TryLockRegion(file.handle, 0)) {
      DosClose(file.handle);
      file.handle = kNoHandle;
      return false;
    }
    file.lock_state = kLockedForGood;
  }
  SelectFileCipher(file.handle, file.file_number, false);
  const std::uint16_t level = ReadDbWord(file, kLevelWord);
  if (level < kFirstCheckedLevel) return true;
  file.page_check = 1;
  // Page 0 was read before the check was on; once a password has been
  // checked it is read again under the check at its next use.
  const CachePage& header = ThePageCache().page(file.cache_index[0]);
  if (!VerifyBlock(header.buffer.data()) && PasswordVerified()) DropCachedPages(file);
  return true;
}

bool ReopenDbFile(DbFileObject& file, std::uint16_t mode) {
  DosClose(file.handle);
  file.handle = DosOpen(file.path, mode);
  if (file.handle == kNoHandle) return false;
  RebindCipherHandle(file.file_number, file.handle);
  return true;
}

void CloseDbFile(DbFileObject& file, bool drop) {
  if (file.handle == kNoHandle) return;
  for (int slot = 0; slot < kFileSlots; ++slot) WriteBackCachePage(file, slot, drop);
  if (drop) DropCachedPages(file);
  if (file.lock_state != kUnlocked) {
    file.lock_state = kUnlocked;
    UnlockRegion(file.handle, 0);
  }
  DosClose(file.handle);
  file.handle = kNoHandle;
}

// The cipher binding stays: forgetting it would make the next bracket
// read and write an enciphered file as if it were plain.
void DropCachedPages(DbFileObject& file) {
  for (CachePage& page : ThePageCache().pages()) {
    if (page.owner == file.file_number) page.Free();
  }
  EmptySlots(file);
  ResetDisk();
}

void AbandonDbFile(DbFileObject& file) noexcept {
  if (file.handle == kNoHandle) return;
  for (CachePage& page : ThePageCache().pages()) {
    if (page.owner == file.file_number) page.Free();
  }
  EmptySlots(file);
  Env* env = CurrentEnv();
  if (file.lock_state != kUnlocked) env->Unlock(file.handle, 0, kRegionSize);
  file.lock_state = kUnlocked;
  UnbindCipherHandle(file.handle);
  ForgetDosHandle(file.handle);
  env->Close(file.handle);
  file.handle = kNoHandle;
}

void AbandonAllDbFiles() noexcept {
  for (DbFileObject* file : Registry()) AbandonDbFile(*file);
}

void LockDbFile(DbFileObject& file) {
  if (file.lock_state == kLockedForGood) return;
  if (file.lock_state == kLockedForUpdate) EndProgram("Database file already locked.\n", 1);
  DropCachedPages(file);
  if (ReadOnlyAccess()) ReopenOrEnd(file, kModeReadWrite);
  LockRegionWithRetry(file.handle, 0);
  file.lock_state = kLockedForUpdate;
}

bool UnlockDbFile(DbFileObject& file) {
  if (file.lock_state == kLockedForGood) return false;
  if (file.lock_state == kUnlocked) EndProgram("Database file already unlocked.\n", 1);
  for (int slot = 0; slot < kFileSlots; ++slot) WriteBackCachePage(file, slot, false);
  file.lock_state = kUnlocked;
  UnlockRegion(file.handle, 0);
  if (ReadOnlyAccess()) {
    ReopenOrEnd(file, kModeRead);
  } else if (file.reopen_flag != 0) {
    ReopenOrEnd(file, kModeReadWrite);
  }
  file.reopen_flag = 0;
  return true;
}

}  // namespace po::archiver
