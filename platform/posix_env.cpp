// The POSIX implementation of Env.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/dos_path.h"
#include "platform/env.h"

namespace po {

// Folds host error numbers into DOS codes. ENOENT comes out as kDosFileNotFound here; methods that
// hold a path go through MissingError, which can tell a missing directory apart.
DosError DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosTooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosOutOfMemory;
    case EAGAIN: case EDEADLK: return kDosLockViolation;
    case ENOSPC: case EDQUOT: case EFBIG: return kDosDiskFull;
    case EEXIST: return kDosFileExists;
    case EINVAL: return kDosInvalidParameter;
    default: return kDosGeneralFailure;  // EIO among them
  }
}

namespace {

// Handles are plain descriptors and the class declares no fields, so the kernel keeps positions,
// locks and access modes. File names go through HostPath; methods that open a file preset the
// result to kNoHandle, so that a failure leaves no stale handle, and pass the new descriptor
// through Keep.
class PosixEnvImpl final : public Env {
 public:
  DosError Open(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    *out = kNoHandle;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    // The low two bits choose the access: 0 reads, 1 writes, 2 and 3 do both. The higher bits are
    // ignored, so 0x42 opens for reading and writing.
    int access = mode & 3;
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    int fd = ::open(path->c_str(), flags | O_CLOEXEC);
    if (fd < 0) return MissingError(*path, errno);
    struct stat st;
    // A read-only open of a directory succeeds on POSIX, so it is refused here with the same code
    // that EISDIR gives a writing open.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return kDosAccessDenied;
    }
    *out = Keep(fd);
    return kDosOk;
  }

  DosError OpenUnlinked(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    *out = kNoHandle;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    int access = mode & 3;
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    // Non-blocking for the open only, so that a pipe by that name does not
    // wait for a writer; it is refused below like any other non-file.
    int fd = ::open(path->c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? kDosAccessDenied : MissingError(*path, errno);
    struct stat st;
    // Checked on the open descriptor rather than by name, so the file tested is the file used.
    // Clearing O_NONBLOCK comes last, once a regular file is certain.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return kDosAccessDenied;
    }
    *out = Keep(fd);
    return kDosOk;
  }

  DosError Create(const std::string& name, FileHandle* out) override {
    *out = kNoHandle;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return MissingError(*path, errno);
    *out = Keep(fd);
    return kDosOk;
  }

  DosError CreateNew(const std::string& name, FileHandle* out) override {
    *out = kNoHandle;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return MissingError(*path, errno);
    *out = Keep(fd);
    return kDosOk;
  }

  DosError CreatePrivateNew(const std::string& name, FileHandle* out) override {
    *out = kNoHandle;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    // Mode 0600 applies from the moment the file exists, so there is no interval in which other
    // ordinary users could open it.
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return MissingError(*path, errno);
    *out = Keep(fd);
    return kDosOk;
  }

  DosError CreateOwnFile(const std::string& name, FileHandle* out) override {
    *out = kNoHandle;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    // Opened without truncating and without following a link; checked
    // before anything is changed.
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ELOOP ? kDosAccessDenied : MissingError(*path, errno);
    struct stat st;
    // The tests run left to right and ftruncate comes last, so a file that fails an earlier one
    // keeps its contents. A link count above 1 means that the same data has another name, which
    // truncation would empty too.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ftruncate(fd, 0) != 0) {
      ::close(fd);
      return kDosAccessDenied;
    }
    *out = Keep(fd);
    return kDosOk;
  }

  DosError MakePrivateDirectory(const std::string& parent, const std::string& prefix, std::string* leaf) override {
    leaf->clear();
    auto dir = HostDirectory(parent);
    if (!dir) return kDosPathNotFound;
    std::string templ = *dir + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place and creates the directory with mode 0700; the caller
    // gets the last component only, not the host path.
    if (::mkdtemp(templ.data()) == nullptr) return MissingError(templ, errno);
    *leaf = templ.substr(templ.find_last_of('/') + 1);
    return kDosOk;
  }

  DosError RemoveDirectory(const std::string& name) override {
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    if (::rmdir(path->c_str()) != 0) return MissingError(*path, errno);
    return kDosOk;
  }

  DosError ListDirectory(const std::string& name, std::vector<DirectoryItem>* items) override {
    items->clear();
    auto dir = HostDirectory(name);
    if (!dir) return kDosPathNotFound;
    DIR* d = ::opendir(dir->c_str());
    if (d == nullptr) return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
    while (const dirent* entry = ::readdir(d)) {
      const std::string leaf = entry->d_name;
      if (leaf == "." || leaf == "..") continue;
      DirectoryItem item;
      item.name = leaf;
      struct stat st;
      // Links are not followed: a link to a file is listed without the regular mark or a size, as
      // is an entry whose status cannot be read.
      if (::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        item.regular = true;
        item.size = static_cast<std::uint64_t>(st.st_size);
      }
      items->push_back(std::move(item));
    }
    ::closedir(d);
    return kDosOk;
  }

  std::optional<std::string> CurrentDirectory() override {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return std::nullopt;
    return std::string(buf);
  }

  bool OnlyOwnerMayRead(FileHandle h) override {
    struct stat st;
    // Looks at the group and other read bits only: 0600 passes, 0640 does not. If the status
    // cannot be read, the answer is no.
    return fstat(h, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IRGRP | S_IROTH)) == 0;
  }

  DosError Close(FileHandle h) override {
    if (h <= 0) return kDosInvalidHandle;
    return ::close(h) == 0 ? kDosOk : DosErrorFromErrno(errno);
  }

  DosError Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) override {
    *got = 0;
    off_t pos = lseek(h, 0, SEEK_CUR);
    if (pos < 0) return DosErrorFromErrno(errno);
    // The n > 0 test matters: a lock length of 0 means through the end of the file, so an empty
    // read could meet a lock far away.
    if (n > 0 && LockedByOther(h, static_cast<std::uint64_t>(pos), n)) return kDosAccessDenied;
    std::uint32_t total = 0;
    auto* p = static_cast<char*>(buf);
    // Short reads are continued until n bytes are in. The end of the file gives success with a
    // smaller count; an error leaves *got at 0.
    while (total < n) {
      ssize_t r = ::read(h, p + total, n - total);
      if (r < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (r == 0) break;
      total += static_cast<std::uint32_t>(r);
    }
    *got = total;
    return kDosOk;
  }

  DosError ReadAt(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n, std::uint32_t* got) override {
    *got = 0;
    if (n > 0 && LockedByOther(h, offset, n)) return kDosAccessDenied;
    return ReadAtUnlockedRange(h, offset, buf, n, got);
  }

  // ReadAt without the lock test. pread leaves the file position alone, so calls can be mixed with
  // Read, Write and Seek.
  DosError ReadAtUnlockedRange(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n,
                             std::uint32_t* got) override {
    *got = 0;
    std::uint32_t total = 0;
    auto* p = static_cast<char*>(buf);
    while (total < n) {
      ssize_t r = ::pread(h, p + total, n - total, static_cast<off_t>(offset) + total);
      if (r < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (r == 0) break;
      total += static_cast<std::uint32_t>(r);
    }
    *got = total;
    return kDosOk;
  }

  DosError Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) override {
    *put = 0;
    std::uint32_t total = 0;
    auto* p = static_cast<const char*>(buf);
    // Unlike the reads, a failure reports how much went out first: if 300 of 512 bytes are written
    // before the disk fills, *put is 300 with kDosDiskFull.
    while (total < n) {
      ssize_t w = ::write(h, p + total, n - total);
      if (w < 0) {
        if (errno == EINTR) continue;
        *put = total;
        return DosErrorFromErrno(errno);
      }
      total += static_cast<std::uint32_t>(w);
    }
    *put = total;
    return kDosOk;
  }

  DosError Seek(FileHandle h, std::int32_t offset, SeekOrigin origin, std::uint32_t* pos) override {
    int whence = origin == SeekOrigin::kStart ? SEEK_SET : origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END;
    // A target before the start of the file makes lseek fail with EINVAL, hence
    // kDosInvalidParameter; *pos is written only on success.
    off_t r = lseek(h, offset, whence);
    if (r < 0) return DosErrorFromErrno(errno);
    if (r > static_cast<off_t>(UINT32_MAX)) return kDosInvalidParameter;
    *pos = static_cast<std::uint32_t>(r);
    return kDosOk;
  }

  DosError Length(FileHandle h, std::uint32_t* length) override {
    struct stat st;
    // A size beyond 32 bits is reported as 4294967295 rather than wrapped: a 5 GiB file would
    // otherwise read as 1 GiB.
    if (fstat(h, &st) != 0) return DosErrorFromErrno(errno);
    *length = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<std::uint32_t>(st.st_size);
    return kDosOk;
  }

  DosError SetLength(FileHandle h, std::uint32_t length) override {
    return ::ftruncate(h, static_cast<off_t>(length)) == 0 ? kDosOk : DosErrorFromErrno(errno);
  }

  DosError Lock(FileHandle h, std::uint32_t offset, std::uint32_t length) override {
    return SetLock(h, F_WRLCK, offset, length);
  }

  DosError Unlock(FileHandle h, std::uint32_t offset, std::uint32_t length) override {
    return SetLock(h, F_UNLCK, offset, length);
  }

  void Flush() override {}

  DosError Delete(const std::string& name) override {
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    if (::unlink(path->c_str()) != 0) return MissingError(*path, errno);
    return kDosOk;
  }

  DosError Rename(const std::string& from, const std::string& to) override {
    auto from_path = HostPath(from);
    auto to_path = HostPath(to);
    if (!from_path || !to_path) return kDosPathNotFound;
    if (::rename(from_path->c_str(), to_path->c_str()) != 0) return MissingError(*from_path, errno);
    return kDosOk;
  }

  // The result serves for equality tests, not as a clock: each extra byte of size adds 2^40, about
  // 1100 seconds' worth of nanoseconds.
  DosError ModificationTime(const std::string& name, std::uint64_t* time) override {
    *time = 0;
    auto path = HostPath(name);
    if (!path) return kDosPathNotFound;
    struct stat st;
    if (stat(path->c_str(), &st) != 0) return MissingError(*path, errno);
    // The size is folded in so that a same-instant rewrite of another length
    // still counts as a change on file systems with coarse time stamps.
    *time = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec) + (static_cast<std::uint64_t>(st.st_size) << 40);
    return kDosOk;
  }

  bool FileExists(const std::string& name) override {
    auto path = HostPath(name);
    if (!path) return false;
    struct stat st;
    return stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::optional<std::uint64_t> DiskFree(const std::string& name) override {
    auto path = HostPath(name.empty() ? std::string(".") : name);
    if (!path) return std::nullopt;
    std::string probe = path->empty() ? "." : *path;
    struct statvfs vfs;
    // Walk up to the nearest directory that exists.
    while (statvfs(probe.c_str(), &vfs) != 0) {
      // After /a/b/c the probes are /a/b, /a and /; after x/y they are x and then the current
      // directory. Those two ends stop the loop.
      if (probe == "/" || probe == ".") return std::nullopt;
      size_t slash = probe.find_last_of('/');
      probe = slash == std::string::npos ? "." : slash == 0 ? "/" : probe.substr(0, slash);
    }
    std::uint64_t bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : bytes;
  }

  LocalTime Now() override {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // 987654 microseconds give 98: the fraction is cut, not rounded, so it stays within 0 to 99.
    t.hundredths = static_cast<int>(tv.tv_usec / 10000);
    return t;
  }

  void WaitTenths(int n) override {
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 * n));
  }

  std::optional<std::string> GetVariable(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }

  std::string ProgramDirectory() override {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    // readlink adds no terminating zero, so the length comes from n. The slash is kept below:
    // /opt/x/prog gives /opt/x/, ready for a file name to be appended.
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  }

  int CodePage() override {
    auto v = GetVariable("DOSCODEPAGE");
    return v && *v == "850" ? 850 : 437;
  }

  std::optional<std::string> HostPath(const std::string& name) override {
    auto mapped = MapDosName(name, [this](const std::string& var) { return GetVariable(var); });
    if (!mapped) return std::nullopt;
    return ResolveCaseBlind(*mapped);
  }

 private:
  // The host path of a directory named by a DOS name; the current
  // directory for an empty name.
  std::optional<std::string> HostDirectory(const std::string& name) {
    if (name.empty()) return std::string(".");
    auto path = HostPath(name);
    if (!path) return std::nullopt;
    while (path->size() > 1 && path->back() == '/') path->pop_back();
    if (path->empty()) return std::string(".");
    return path;
  }

  // DOS handle 0 means "not open", so descriptor 0 is moved elsewhere.
  static FileHandle Keep(int fd) {
    if (fd == 0) {
      // F_DUPFD_CLOEXEC with 1 takes the lowest free descriptor from 1 up; the copy must be made
      // before descriptor 0 is closed.
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
      ::close(fd);
      return moved < 0 ? kNoHandle : moved;
    }
    return fd;
  }

  // ENOENT means "path not found" when the directory itself is missing.
  static DosError MissingError(const std::string& path, int err) {
    if (err != ENOENT) return DosErrorFromErrno(err);
    size_t slash = path.find_last_of('/');
    // A bare name, or one directly under the root, needs no test of its directory. Otherwise the
    // parent is looked up: for a/b/c, that is a/b.
    if (slash == std::string::npos || slash == 0) return kDosFileNotFound;
    struct stat st;
    return stat(path.substr(0, slash).c_str(), &st) == 0 ? kDosFileNotFound : kDosPathNotFound;
  }

  // F_OFD locks belong to the open file description, not the process, so two handles opened
  // separately conflict even inside one program. F_OFD_SETLK answers at once instead of waiting,
  // and it needs l_pid to be 0, which the empty initializer sees to.
  static DosError SetLock(FileHandle h, short type, std::uint32_t offset, std::uint32_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (fcntl(h, F_OFD_SETLK, &fl) != 0) {
      // EACCES can also report a held lock here; the general table would turn it into
      // kDosAccessDenied.
      if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
      return DosErrorFromErrno(errno);
    }
    return kDosOk;
  }

  // Asks whether a read lock could be placed, without placing it: offset 100 and length 50 test
  // bytes 100 to 149. Only a write lock of another open file description stands in the way, so a
  // handle's own locks do not block its reads. If the query itself fails, the range counts as
  // unlocked.
  static bool LockedByOther(FileHandle h, std::uint64_t offset, std::uint32_t length) {
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = length;
    if (fcntl(h, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
  }
};

// Null stands for the default, PosixEnv; the pointer does not own what it names.
Env* g_current = nullptr;

}  // namespace

Env* PosixEnv() {
  static PosixEnvImpl env;
  return &env;
}

Env* CurrentEnv() { return g_current != nullptr ? g_current : PosixEnv(); }

// Returns the environment in force before, the default included, so that passing the result back
// restores it. A null argument goes back to PosixEnv. The caller must keep env alive while it is
// installed.
Env* SetCurrentEnv(Env* env) {
  Env* previous = CurrentEnv();
  g_current = env;
  return previous;
}

}  // namespace po
