#pragma once
// The archive writer: an archive file is a plain run of stored message
// records, each exactly as the message database holds it once its cipher
// is off (still column-scrambled), with no file header. Records are only
// ever appended.
//
// An archive file is made only when none is there, for this user alone
// (it keeps the names of blind recipients), and never truncated; what is
// there already must be a plain file: a link, directory or device of the
// name is refused and left alone. From the scan of what it holds to its
// close the file is held under the archive write lock, the lock of every
// byte from 0 on that the mail engine's own append takes, so that no two
// writers append at once and no reader meets a record half made. A record whose copy fails part way is cut off again, so the
// file keeps ending where its last whole record ends.

#include <cstdint>
#include <string>
#include <string_view>

#include "archiver/message_records.h"
#include "archiver/selection.h"
#include "platform/env.h"

namespace po::archiver {

struct ArchiverState;

// The range of an archive file whose lock its writers hold.
inline constexpr std::uint32_t kArchiveLockOffset = 0;
inline constexpr std::uint32_t kArchiveLockLength = 0xFFFFFFFFu;

// Results of ArchiveOneMessage.
inline constexpr int kArchiveDiskError = 0;
inline constexpr int kArchiveDone = 1;
inline constexpr int kArchiveEscape = -2;
inline constexpr int kArchiveFull = -3;

// The open archive file: its handle, the records it holds and where the
// next one goes.
class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Opens (or makes) the archive at `path`, takes its lock and checks what
  // it holds. Prints the refusal and answers false when it cannot be used.
  bool Open(const std::string& path);
  // Unlocks and closes; false when the close failed.
  bool Close();
  bool is_open() const { return handle_ != kNoHandle; }
  FileHandle handle() const { return handle_; }
  std::uint32_t records() const { return records_; }
  std::uint32_t end() const { return end_; }
  // A record of `length` bytes was appended at end().
  void Appended(std::uint32_t length) {
    end_ += length;
    ++records_;
  }

 private:
  bool ScanRecords();

  FileHandle handle_ = kNoHandle;
  bool locked_ = false;
  std::uint32_t records_ = 0;
  std::uint32_t end_ = 0;
};

// The archive file's name for a folder title: its first 8 characters cut
// at the first blank, '.', '\', '/' or ':', then ".TWA".
std::string ArchiveFileName(std::string_view folder_title);

// Copies `count` bytes from the message database at `source` to the
// archive at `destination` through the copy buffer; `fill` bytes of the
// buffer are pending and `destination` advances with each write. The
// bytes arrive deciphered. False on a short read or write.
bool CopyMessageToFile(FileHandle database, std::uint32_t source, std::uint32_t count, FileHandle archive,
                       std::uint32_t& destination, std::uint8_t* buffer, std::uint32_t& fill,
                       std::uint32_t buffer_size);

// Appends the message whose record (loaded into `record`) lies at
// `position` of the message database.
int ArchiveOneMessage(ArchiverState& state, ArchiveFile& archive, const RecordBuffer& record,
                      std::uint32_t position);

struct ArchiveCount {
  int archived = 0;
  // A write error, the limit or a failed close stopped or spoiled it.
  bool failed = false;
};
// Archives every selected message of the list, then closes the archive.
ArchiveCount ArchiveSelected(ArchiverState& state, const SelectionList& list, ArchiveFile& archive);

}  // namespace po::archiver
