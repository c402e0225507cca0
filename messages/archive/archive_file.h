#pragma once
// The archive file: no file header and no cipher, a run of stored message
// records, each exactly as the message database holds it once its cipher
// is taken off (the units still carry their column scramble, at the same
// offsets within the record). The first record starts at offset 0, each
// next one where the one before ends (its offset plus its total length),
// and the file ends where its last record ends.
//
// Every program that appends to an archive file does it the same way, so
// that two writers never interleave their records:
//   1. open the file read-write, never through a symbolic link, and take
//      the archive write lock: an exclusive lock of the bytes
//      [kArchiveLockOffset, kArchiveLockOffset + kArchiveLockLength) on that
//      handle (an open-file-description lock on Linux, as every lock of
//      the post office), waiting for a writer that holds it;
//   2. under the lock, check that the last whole record ends at the end of
//      the file, and write the new record's bytes at the end;
//   3. when a piece cannot be written whole, cut the file back to where
//      the new record began; then let go of the lock.
// A reader meets the locked range as a DOS share shows it (a read fails
// with DOS error 5 and is retried), so it never reads a record half made.
//
// An archive file is made only where nothing exists yet, exclusively and
// for its owner alone (mode 0600): the records keep their blind
// recipients and are only scrambled.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_error.h"

namespace po {

class File;
class MsgPT;
class Session;

inline constexpr std::uint32_t kArchiveLockOffset = 0;
inline constexpr std::uint32_t kArchiveLockLength = 0xFFFFFFFFu;
// An append copies its record in pieces of this many bytes.
inline constexpr std::uint32_t kArchiveCopyPiece = 512;

// Opens the archive file on `path` read-only, shared, refusing symbolic
// links and anything but a plain file. With `create` a path where nothing
// exists is made into an empty archive file first (`*created` is then
// set). Null when it can be neither opened nor made.
std::shared_ptr<MsgPT> OpenArchiveFile(Session* session, const std::string& path, bool create, bool* created);

// The archive write lock on an open handle, let go of on every way out.
// A lock that another writer holds is waited for, a tenth of a second at a
// time, as long as the engine waits for any lock.
class ArchiveWriteLock {
 public:
  explicit ArchiveWriteLock(File& file);
  ~ArchiveWriteLock();
  ArchiveWriteLock(const ArchiveWriteLock&) = delete;
  ArchiveWriteLock& operator=(const ArchiveWriteLock&) = delete;

  // kDosOk when held, else why not.
  DosError error() const { return error_; }

 private:
  File& file_;
  DosError error_ = kDosOk;
};

}  // namespace po
