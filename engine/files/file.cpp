/*
 * Wraps one file handle of the platform Env and keeps the name, open mode and last error beside
 * it. A name is taken first, an open or create then yields the handle, and reads, writes, seeks
 * and locks work on it until Close drops it. Reads retry only on access denied, while seeks, locks
 * and the position and length queries retry on any error and end in Session::Fail. Between tries,
 * Wait pauses and flushes.
 */
#include "engine/files/file.h"

#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/engine_profile.h"
#include "engine/base/random_bytes.h"
#include "engine/session/session.h"
#include "engine/base/string.h"

namespace po {

File::File(Session* owner) : owner_(owner) {}

File::File(Session* owner, const std::string& name) : owner_(owner) { TakeName(name); }

File::File(Session* owner, const String& name) : owner_(owner) { TakeName(name.Text()); }


// The copy takes the name and settings but no handle, so it starts closed and copying never leaves
// two objects closing one handle. The last error, open mode and noted time start at zero too.
File::File(const File& other)
    : Root(other), word_a_(other.word_a_), word_b_(other.word_b_), name_(other.name_),
      name_usable_(other.name_usable_), owner_(other.owner_), links_refused_(other.links_refused_) {}

File::~File() = default;

void File::TakeName(const std::string& name) {
  word_a_ = 0;
  word_b_ = 0;
  name_usable_ = static_cast<int>(name.size()) <= MaxFileNameLength();
  name_ = name_usable_ ? name : std::string();
}

bool File::Close() {
  if (handle_ == kNoHandle) return true;
  // The handle is forgotten before the close is tried, so a failed close still leaves the object
  // closed and a second call returns true.
  FileHandle h = handle_;
  handle_ = kNoHandle;
  return CurrentEnv()->Close(h) == kDosOk;
}

void File::Flush() { CurrentEnv()->Flush(); }

std::uint32_t File::Read(void* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  Env* env = CurrentEnv();
  for (int failures = 0;; ++failures) {
    std::uint32_t got = 0;
    DosError e = env->Read(handle_, buffer, n, &got);
    if (e == kDosOk) return got;
    // The error stays noted even when a later try succeeds; ForgetLastError is what clears it.
    last_error_ = e;
    // The count is 0 at the first failure, so the 201st failed try gives up, after 200 waits of a
    // tenth of a second, about 20 seconds. Any other error returns at once.
    if (e != kDosAccessDenied || failures == kFileRetries) return 0;
    Wait();
  }
}

std::uint32_t File::ReadAt(std::uint32_t offset, void* buffer, std::uint32_t n) {
  return ReadAtRetried(offset, buffer, n, false);
}

std::uint32_t File::ReadAtUnlockedRange(std::uint32_t offset, void* buffer, std::uint32_t n) {
  return ReadAtRetried(offset, buffer, n, true);
}

std::uint32_t File::ReadAtRetried(std::uint32_t offset, void* buffer, std::uint32_t n, bool unlocked_range) {
  if (n == 0) return 0;
  Env* env = CurrentEnv();
  for (int failures = 0;; ++failures) {
    std::uint32_t got = 0;
    DosError e = unlocked_range ? env->ReadAtUnlockedRange(handle_, offset, buffer, n, &got)
                              : env->ReadAt(handle_, offset, buffer, n, &got);
    if (e == kDosOk) return got;
    last_error_ = e;
    if (e != kDosAccessDenied || failures == kFileRetries) return 0;
    Wait();
  }
}

std::uint32_t File::Write(const void* buffer, std::uint32_t n) {
  if (n == 0) return 0;
  std::uint32_t put = 0;
  DosError e = CurrentEnv()->Write(handle_, buffer, n, &put);
  if (e != kDosOk) {
    last_error_ = e;
    return 0;
  }
  return put;
}

int File::SplitPath(std::string* directory, std::string* name) const {
  // "C:\PO\A.DB" splits into "C:\PO\" and "A.DB", and "C:A.DB" into "C:" and "A.DB". Either
  // pointer may be null when that part is not wanted.
  std::size_t cut = name_.find_last_of(":\\");
  if (cut == std::string::npos) {
    if (directory) directory->clear();
    if (name) *name = name_;
  } else {
    if (directory) *directory = name_.substr(0, cut + 1);
    if (name) *name = name_.substr(cut + 1);
  }
  return 0;
}

bool File::Open(std::uint16_t mode) {
  if (handle_ != kNoHandle) Close();
  // The mode is noted before the attempt, so open_mode() gives the last mode asked for even when
  // the open fails. An unusable name fails without changing last_error_.
  open_mode_ = mode;
  if (!name_usable_) return false;
  FileHandle h = kNoHandle;
  DosError e = links_refused_ ? CurrentEnv()->OpenUnlinked(name_, mode, &h) : CurrentEnv()->Open(name_, mode, &h);
  if (e != kDosOk) {
    last_error_ = e;
    handle_ = kNoHandle;
    return false;
  }
  handle_ = h;
  return true;
}

bool File::Truncate(std::uint32_t length) {
  const DosError e = CurrentEnv()->SetLength(handle_, length);
  if (e != kDosOk) last_error_ = e;
  return e == kDosOk;
}

bool File::Create(const std::string* new_name) {
  if (new_name != nullptr) TakeName(*new_name);
  return TakeCreated([this](FileHandle* h) { return CurrentEnv()->Create(name_, h); });
}

bool File::CreateNew() {
  return TakeCreated([this](FileHandle* h) { return CurrentEnv()->CreateNew(name_, h); });
}

bool File::CreatePrivateNew() {
  return TakeCreated([this](FileHandle* h) { return CurrentEnv()->CreatePrivateNew(name_, h); });
}

bool File::TakeCreated(const std::function<DosError(FileHandle*)>& create) {
  if (!name_usable_) return false;
  FileHandle h = kNoHandle;
  DosError e = create(&h);
  // A failed create leaves handle_ as it was, because the new handle is held in a local until the
  // call succeeds.
  if (e != kDosOk) {
    last_error_ = e;
    return false;
  }
  handle_ = h;
  return true;
}

bool File::Seek(std::int32_t offset, SeekOrigin origin) {
  Env* env = CurrentEnv();
  for (int failures = 0;; ++failures) {
    std::uint32_t pos = 0;
    DosError e = env->Seek(handle_, offset, origin, &pos);
    if (e == kDosOk) return true;
    last_error_ = e;
    if (failures == kFileRetries) Session::Fail(owner_, err::kSeekFailed);
    Wait();
  }
}

std::uint32_t File::Tell() {
  return AskOpenFile([this](std::uint32_t* pos) { return CurrentEnv()->Seek(handle_, 0, SeekOrigin::kCurrent, pos); });
}

std::uint32_t File::Length() {
  return AskOpenFile([this](std::uint32_t* length) { return CurrentEnv()->Length(handle_, length); });
}

std::uint32_t File::AskOpenFile(const std::function<DosError(std::uint32_t*)>& ask) {
  // A closed file answers 0 without noting an error, so a caller that must tell this from a real 0
  // tests IsOpen first.
  if (!IsOpen()) return 0;
  for (int failures = 0;; ++failures) {
    std::uint32_t value = 0;
    const DosError e = ask(&value);
    if (e == kDosOk) return value;
    last_error_ = e;
    if (failures == kFileRetries) Session::Fail(owner_, err::kSeekFailed);
    Wait();
  }
}

void File::Wait() {
  CurrentEnv()->WaitTenths(1);
  Flush();
}

bool File::Lock(std::uint32_t offset) {
  Flush();
  Env* env = CurrentEnv();
  for (int failures = 0;; ++failures) {
    DosError e = env->Lock(handle_, offset, kLockLength);
    if (e == kDosOk) return true;
    last_error_ = e;
    if (failures == kFileRetries) Session::Fail(owner_, err::kLockFailed);
    Wait();
  }
}

bool File::Unlock(std::uint32_t offset) {
  // Buffered writes must reach the disk before the lock is let go, or the next station to lock the
  // range could read old bytes.
  Flush();
  DosError e = CurrentEnv()->Unlock(handle_, offset, kLockLength);
  if (e != kDosOk) {
    last_error_ = e;
    Session::Fail(owner_, err::kUnlockFailed);
  }
  return true;
}

bool File::Delete() {
  DosError e = name_usable_ ? CurrentEnv()->Delete(name_) : kDosPathNotFound;
  if (e != kDosOk) {
    last_error_ = e;
    return false;
  }
  return true;
}

bool File::SetName(const std::string& name) {
  if (!Close()) return false;
  TakeName(name);
  return true;
}

// Unlike SetName, this leaves an open handle alone: reads and writes stay on the old file, while
// calls that go by name, such as Delete, use the new one.
void File::SetNameText(const std::string& name) { TakeName(name); }

std::uint32_t File::DiskFree() {
  // The file system that holds the file named: a name with a drive letter
  // asks for that drive, an absolute or relative path for the disk that
  // path lies on (the file itself need not exist yet).
  auto bytes = CurrentEnv()->DiskFree(name_.empty() ? std::string(".") : name_);
  if (!bytes) return 0;
  // A size past 32 bits is capped, not cut: 5 GiB gives 4,294,967,295, where a plain cast would
  // give 1 GiB.
  return static_cast<std::uint32_t>(*bytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : *bytes);
}

void File::NoteTime() {
  std::uint64_t t = 0;
  // When the query fails, the time noted earlier is kept.
  if (CurrentEnv()->ModificationTime(name_, &t) == kDosOk) modification_time_ = t;
}

bool File::HasChanged() {
  std::uint64_t t = 0;
  CurrentEnv()->ModificationTime(name_, &t);
  if (t == modification_time_) return false;
  // The new time is noted at once, so one change is reported only once.
  modification_time_ = t;
  return true;
}

// Writes a random 512-byte block at the start of the file and reads it back, for up to 20 rounds,
// until both match. The file's first 512 bytes are overwritten and not restored, so run it only on
// a file that can lose them.
bool File::TestSharing() {
  std::uint8_t pattern[512];
  std::uint8_t echo[512];
  // The engine's own random source: the program's standard generator is
  // left as it was.
  FillRandomBytes(pattern, sizeof pattern);
  if (!Open(kOpenReadWrite)) return true;

  Lock(0);
  int rounds = 0;
  bool passed = false;
  while (rounds < 20 && !passed) {
    if (rounds > 0) Wait();
    ++rounds;
    Seek(0);
    if (Write(pattern, 512) != 512) continue;
    Flush();
    Seek(0);
    passed = Read(echo, 512) == 512 && std::memcmp(pattern, echo, 512) == 0;
  }
  Unlock(0);
  Close();
  if (!passed || rounds > 1) last_error_ = rounds == 20 ? 1 : 0;
  return passed;
}

}  // namespace po
