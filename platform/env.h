#pragma once
// The operating-system interface of the whole suite. Engine, console and
// archiver code never call POSIX directly: they go through an Env, so that
// tests can inject faults, hold locks and pin the clock.
//
// Names given to an Env are DOS names: '\' and '/' both separate, a leading
// drive letter "X:" maps to the host directory named by DOSDRIVE_X, and a
// name that does not exist exactly is matched component by component
// ignoring case.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace po {

// A handle of an open file; kNoHandle means "not open", as DOS handle 0 did.
using FileHandle = int;
inline constexpr FileHandle kNoHandle = 0;

enum class SeekOrigin { kStart = 0, kCurrent = 1, kEnd = 2 };

// DOS open modes the engine uses: read-only and read-write, both deny-none.
inline constexpr std::uint16_t kOpenReadOnly = 0x40;
inline constexpr std::uint16_t kOpenReadWrite = 0x42;

// The local date and time, as the DOS date and time services gave them.
// One name of a directory listing.
struct DirectoryItem {
  std::string name;
  bool regular = false;  // a plain file (not a directory, link target or device)
  std::uint64_t size = 0;
};

struct LocalTime {
  int year = 1980;
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int weekday = 2;   // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // Opens an existing file shared (deny-none). `mode` is a DOS open mode:
  // its low two bits give the access (0 read, 1 write, 2 read-write).
  virtual DosError Open(const std::string& name, std::uint16_t mode, FileHandle* out) = 0;
  // The same for a file that someone else may have named (an archive given
  // on the command line): a symbolic link is never followed, and only a
  // plain file is opened (a directory, device or pipe answers
  // kDosAccessDenied without waiting). An Env that cannot tell refuses every
  // such open.
  virtual DosError OpenUnlinked(const std::string& name, std::uint16_t mode, FileHandle* out) {
    (void)name;
    (void)mode;
    *out = kNoHandle;
    return kDosAccessDenied;
  }
  // Creates (or truncates) a file for reading and writing.
  virtual DosError Create(const std::string& name, FileHandle* out) = 0;
  // Creates a file for reading and writing only when no file of that name
  // exists (in any letter case); an existing one is left untouched and
  // answers kDosFileExists.
  virtual DosError CreateNew(const std::string& name, FileHandle* out) = 0;
  // Creates (or truncates) a file for reading and writing where another
  // user could have put something by that name first (the program's current
  // directory): a symbolic link is never followed, and an existing file is
  // taken only when it is a plain file of this user with no other name
  // (kDosAccessDenied otherwise). An Env that cannot tell refuses every such
  // create.
  virtual DosError CreateOwnFile(const std::string& name, FileHandle* out) {
    (void)name;
    *out = kNoHandle;
    return kDosAccessDenied;
  }
  // Creates a file that only this user may read or write (mode 0600) when
  // no file or symbolic link of that name exists (in any letter case):
  // nothing that is there is followed, truncated or taken
  // (kDosFileExists). For scratch files in a directory others may share.
  // An Env that cannot tell refuses every such create.
  virtual DosError CreatePrivateNew(const std::string& name, FileHandle* out) {
    (void)name;
    *out = kNoHandle;
    return kDosAccessDenied;
  }
  // Makes a new directory with an unpredictable name that begins with
  // `prefix` inside the directory `parent` (a DOS name ending in a
  // separator, or empty for the current directory), open to this user only;
  // `*leaf` gets its name.
  virtual DosError MakePrivateDirectory(const std::string& parent, const std::string& prefix, std::string* leaf) {
    (void)parent;
    (void)prefix;
    leaf->clear();
    return kDosAccessDenied;
  }
  // Removes an empty directory.
  virtual DosError RemoveDirectory(const std::string& name) {
    (void)name;
    return kDosAccessDenied;
  }
  // The names in a directory (a DOS name; empty for the current one),
  // without "." and "..".
  virtual DosError ListDirectory(const std::string& name, std::vector<DirectoryItem>* items) {
    (void)name;
    items->clear();
    return kDosPathNotFound;
  }
  // The host path of the current directory.
  virtual std::optional<std::string> CurrentDirectory() { return std::nullopt; }
  // True when the open file belongs to this user and neither its group nor
  // anyone else may read it. An Env that cannot tell answers false.
  virtual bool OnlyOwnerMayRead(FileHandle h) {
    (void)h;
    return false;
  }
  virtual DosError Close(FileHandle h) = 0;
  // Reads up to n bytes at the current position; *got may be short at the
  // end of the file. A range that another open file description holds locked
  // fails with kDosAccessDenied, as a DOS share would refuse it.
  virtual DosError Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) = 0;
  // The same at `offset`; where the file position is left is not said. By
  // default a Seek and a Read, so a wrapper that sees those sees this.
  virtual DosError ReadAt(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n, std::uint32_t* got) {
    *got = 0;
    if (offset > 0x7FFFFFFFu) return kDosInvalidParameter;
    std::uint32_t pos = 0;
    const DosError sought = Seek(h, static_cast<std::int32_t>(offset), SeekOrigin::kStart, &pos);
    return sought != kDosOk ? sought : Read(h, buf, n, got);
  }
  // ReadAt of a range that no other station's lock can cover, so that none
  // is tested for: in a paged database file stations lock only bytes
  // 0-511, so any range past them, and any range at all while this station
  // holds that lock itself. By default ReadAt.
  virtual DosError ReadAtUnlockedRange(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n,
                                     std::uint32_t* got) {
    return ReadAt(h, offset, buf, n, got);
  }
  virtual DosError Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) = 0;
  virtual DosError Seek(FileHandle h, std::int32_t offset, SeekOrigin origin, std::uint32_t* pos) = 0;
  virtual DosError Length(FileHandle h, std::uint32_t* length) = 0;
  // Cuts the open file (opened for writing) to `length` bytes.
  virtual DosError SetLength(FileHandle h, std::uint32_t length) {
    (void)h;
    (void)length;
    return kDosAccessDenied;
  }
  // Exclusive, non-blocking byte-range lock; a conflict is kDosLockViolation.
  virtual DosError Lock(FileHandle h, std::uint32_t offset, std::uint32_t length) = 0;
  virtual DosError Unlock(FileHandle h, std::uint32_t offset, std::uint32_t length) = 0;
  // Makes written data reach the disk (the DOS disk reset).
  virtual void Flush() = 0;

  virtual DosError Delete(const std::string& name) = 0;
  // Gives the file `from` the name `to`, replacing a file of that name in
  // one step (a reader sees the old file or the new one, never neither).
  // An Env that cannot do so refuses.
  virtual DosError Rename(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return kDosAccessDenied;
  }
  // The modification time of a file by name, fine enough to notice any
  // write of another station.
  virtual DosError ModificationTime(const std::string& name, std::uint64_t* time) = 0;
  virtual bool FileExists(const std::string& name) = 0;
  // Free bytes on the drive or file system that holds `name`, capped at
  // 0xFFFFFFFF; nullopt for a drive that does not exist.
  virtual std::optional<std::uint64_t> DiskFree(const std::string& name) = 0;

  virtual LocalTime Now() = 0;
  // Waits n tenths of a second.
  virtual void WaitTenths(int n) = 0;

  virtual std::optional<std::string> GetVariable(const std::string& name) = 0;
  // The directory that holds the running program, with a trailing '/'.
  virtual std::string ProgramDirectory() = 0;
  // The active DOS code page: 437, or 850 when DOSCODEPAGE says so.
  virtual int CodePage() = 0;

  // The host path that a DOS name stands for (after drive mapping and the
  // case-blind lookup); nullopt when its drive is not mapped.
  virtual std::optional<std::string> HostPath(const std::string& name) = 0;
};

// The environment every engine call uses. Starts as the POSIX environment;
// tests swap in a wrapper and put the old one back.
Env* CurrentEnv();
Env* SetCurrentEnv(Env* env);
Env* PosixEnv();

// Restores the previous environment when it goes out of scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) : previous_(SetCurrentEnv(env)) {}
  ~ScopedEnv() { SetCurrentEnv(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace po
