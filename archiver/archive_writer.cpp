/*
 * Appends selected messages to an archive file, record by record. Opening locks the file, then
 * walks the records already in it to find their count and the offset where the next one goes. Each
 * selected entry is traced from its link to a position in the message database, checked against
 * that file's size, and copied through a shared buffer to the archive's end. The count and end
 * offset move on only after a whole record is written; a failed copy is cut off again. The archive
 * is closed before the totals are returned, so that a failed close still counts as a failure.
 */
#include "archiver/archive_writer.h"

#include <algorithm>

#include "archiver/archiver_state.h"
#include "archiver/cipher/cipher_layer.h"
#include "archiver/console_fields.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/little_endian.h"
#include "archiver/receipts.h"
#include "archiver/storage/number_lookups.h"

namespace po::archiver {
namespace {

constexpr std::size_t kArchiveNameLength = 8;
constexpr std::string_view kArchiveExtension = ".TWA";
// Where a DOS seek stops reaching: no record may end past it.
constexpr std::uint64_t kLargestArchive = 0x7FFFFFFF;

// A record starts with its own total length in four little-endian bytes; the copy and the bounds
// checks rely on it.
std::uint32_t TotalLength(const RecordBuffer& record) { return LoadLe32(record.data()); }

bool HasWildcard(const std::string& path) { return path.find_first_of("*?") != std::string::npos; }

bool WriteAt(FileHandle handle, std::uint32_t position, const std::uint8_t* bytes, std::uint32_t count) {
  // The last flush of a message may have nothing pending, when its length fills the buffer
  // exactly; that counts as success.
  if (count == 0) return true;
  DosSeek(handle, position);
  return DosWrite(handle, count, bytes) == count;
}

}  // namespace

ArchiveFile::~ArchiveFile() {
  // Close resets handle_, so a file closed earlier is not closed a second time here.
  if (handle_ == kNoHandle) return;
  if (locked_) CurrentEnv()->Unlock(handle_, kArchiveLockOffset, kArchiveLockLength);
  ForgetDosHandle(handle_);
  CurrentEnv()->Close(handle_);
}

bool ArchiveFile::Open(const std::string& path) {
  const std::string refusal = "File \"" + path + "\" cannot be created.\n";
  // A wildcard would make the name mean whatever matches it.
  if (HasWildcard(path)) {
    PrintText(refusal);
    return false;
  }
  handle_ = DosOpenPlain(path, kModeReadWrite);
  if (handle_ == kNoHandle && LastDosError() == kDosFileNotFound) {
    handle_ = DosCreate(path);
    // Another station made it meanwhile: it is opened as found.
    if (handle_ == kNoHandle && LastDosError() == kDosFileExists) handle_ = DosOpenPlain(path, kModeReadWrite);
  }
  // The lock comes before the scan: otherwise another writer could append in between and leave
  // records_ and end_ out of date.
  if (handle_ == kNoHandle || !TryLockRegion(handle_, kArchiveLockOffset, kArchiveLockLength)) {
    Close();
    PrintText(refusal);
    return false;
  }
  // Set only once the lock is held, so that Close and the destructor never unlock a range that was
  // not taken.
  locked_ = true;
  if (!ScanRecords()) {
    Close();
    PrintText("File does not have archive format.\n");
    return false;
  }
  return true;
}

// Every record is checked from the first; the file must end exactly where
// its last record ends, and that record must be live.
bool ArchiveFile::ScanRecords() {
  const std::uint32_t size = DosFileSize(handle_);
  records_ = 0;
  std::uint32_t position = 0;
  // Starting as live lets an empty or newly made file pass: the loop does not run, and both the
  // count and the end offset stay 0.
  int result = kArchiveRecordLive;
  while (position < size) {
    // The call moves position to the next record; the loop ends only because of that.
    result = ReadNextArchiveRecord(handle_, position);
    if (result == kArchiveRecordBad) return false;
    ++records_;
  }
  end_ = position;
  return result == kArchiveRecordLive;
}

bool ArchiveFile::Close() {
  if (handle_ == kNoHandle) return true;
  if (locked_) CurrentEnv()->Unlock(handle_, kArchiveLockOffset, kArchiveLockLength);
  locked_ = false;
  const bool closed = DosClose(handle_);
  handle_ = kNoHandle;
  return closed;
}

std::string ArchiveFileName(std::string_view folder_title) {
  // For "Message Log" the first 8 characters are "Message " with its blank; the cut at the blank
  // leaves "Message", giving "Message.TWA".
  std::string_view name = folder_title.substr(0, kArchiveNameLength);
  name = name.substr(0, name.find_first_of(" .\\/:"));
  return std::string(name) + std::string(kArchiveExtension);
}

// Writes only when the buffer is full and leaves the rest pending in fill, which the caller must
// flush at destination. With a buffer of 40960 bytes, a record of 100000 bytes causes two writes
// here and leaves 18080 bytes pending. buffer_size must not be 0, or count would never go down.
bool CopyMessageToFile(FileHandle database, std::uint32_t source, std::uint32_t count, FileHandle archive,
                       std::uint32_t& destination, std::uint8_t* buffer, std::uint32_t& fill,
                       std::uint32_t buffer_size) {
  while (count > 0) {
    const std::uint32_t n = std::min(count, buffer_size - fill);
    DosSeek(database, source);
    if (ReadDbFile(database, n, buffer + fill) != n) return false;
    source += n;
    count -= n;
    fill += n;
    if (fill == buffer_size) {
      if (!WriteAt(archive, destination, buffer, fill)) return false;
      destination += fill;
      fill = 0;
    }
  }
  return true;
}

int ArchiveOneMessage(ArchiverState& state, ArchiveFile& archive, const RecordBuffer& record,
                      std::uint32_t position) {
  // Escape is looked at only between messages, so it never leaves a record half written.
  if (EscPressed()) return kArchiveEscape;
  if (archive.records() >= kMostMessagesPerArchive) {
    PrintText("Maximum number of messages in archive file exceeded.\n");
    return kArchiveFull;
  }
  const std::uint32_t total = TotalLength(record);
  const std::uint32_t start = archive.end();
  // Added in 64 bits, since a 32-bit sum could wrap and pass the test. Nothing has been written
  // yet, so there is nothing to cut off.
  if (std::uint64_t{start} + total > kLargestArchive) return kArchiveDiskError;
  std::uint32_t destination = start;
  std::uint32_t fill = 0;
  const auto size = static_cast<std::uint32_t>(state.copy_buffer.size());
  // The copy must run first: it updates destination and fill, which the final flush then uses.
  const bool copied = CopyMessageToFile(state.message_database, position, total, archive.handle(), destination,
                                        state.copy_buffer.data(), fill, size) &&
                      WriteAt(archive.handle(), destination, state.copy_buffer.data(), fill);
  if (!copied) {
    // Half a record would make the archive unreadable past it, and refused
    // by every later append: the file ends again where the record began.
    DosTruncate(archive.handle(), start);
    return kArchiveDiskError;
  }
  archive.Appended(total);
  return kArchiveDone;
}

ArchiveCount ArchiveSelected(ArchiverState& state, const SelectionList& list, ArchiveFile& archive) {
  ArchiveCount count;
  const std::uint32_t database_size = DosFileSize(state.message_database);
  MessagePositions positions(state.post_office_file);
  for (const SelectionEntry& entry : list.entries) {
    if ((entry.flags & selection_flag::kContainer) != 0 || (entry.flags & selection_flag::kSelected) == 0) continue;
    const LinkIdentity target = LinkTarget(state.mailbox_file, entry.dbp);
    RecordBuffer record{};
    const std::int32_t at = positions.Position(target.slot);
    const auto position = static_cast<std::uint32_t>(at);
    // A negative position means there is no record to read; the test stops the expression before
    // the converted value is used.
    const bool read = at >= 0 && ReadMessageRecord(state.message_database, record, position, target.sequence) != 0;
    // A record said to reach past the message database's end is as
    // unreadable as one that fails its checks.
    if (!read || std::uint64_t{position} + TotalLength(record) > database_size) {
      PrintText("Message cannot be read\n");
      continue;
    }
    const int result = ArchiveOneMessage(state, archive, record, position);
    if (result == kArchiveDone) {
      ++count.archived;
      continue;
    }
    if (result == kArchiveFull) PrintText("Maximum number of messages in archive file exceeded\n");
    if (result == kArchiveDiskError) PrintText("Disk error in archiving message\n");
    // Escape ends the run early but is not counted as a failure; the messages archived so far stay
    // counted.
    count.failed = result != kArchiveEscape;
    break;
  }
  if (!archive.Close() && count.archived > 0) {
    PrintText("Disk error in archiving message");
    count.failed = true;
  }
  return count;
}

}  // namespace po::archiver
