/*
 * Stores a composed message as one scrambled record in the message database and frees it when no
 * reference is left. StoreMessage drives the path: the heading is laid out, space, slot and
 * sequence number are reserved, the record is written, the recipients are served, and the count is
 * lowered for those that failed. The free extents, the used end, the slots and the counters live
 * in the post office file and change under its lock, which ReserveMessageSpace takes and
 * AllocateMessageSlot releases. Space is handed out in multiples of 512 bytes, from freed extents
 * before the database grows.
 */
#include "archiver/message_store.h"

#include <algorithm>
#include <cstring>

#include "archiver/archiver_state.h"
#include "archiver/cipher/cipher_layer.h"
#include "archiver/cipher/cipher_primitives.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/files/message_file_lock.h"
#include "archiver/message_database.h"
#include "archiver/receipts.h"
#include "archiver/storage/bitmap_slots.h"
#include "archiver/storage/index_tables.h"

namespace po::archiver {
namespace {

// Post office file header fields of the message database.
constexpr Dbp kSlotBitmap = 34;
constexpr Dbp kUsedEnd = 38;
constexpr Dbp kPositionTable = 42;
constexpr Dbp kMessageCount = 46;
constexpr Dbp kStoredBytes = 50;
constexpr Dbp kSequenceCounter = 66;
constexpr Dbp kExtentCount = 74;
constexpr Dbp kExtentTable = 78;
// Two longs: the size at 0, the offset at 4.
constexpr std::uint32_t kExtentBytes = 8;
constexpr std::uint32_t kUnit = 512;
// The message database cannot grow past what a DOS seek reaches.
constexpr std::uint64_t kLargestDatabase = 0x7FFFFFFF;

// A multiple of 512 stays as it is; 1560 gives 2071 / 512 = 4 units, so 2048.
std::uint32_t RoundedUp(std::uint32_t length) { return (length + kUnit - 1) / kUnit * kUnit; }

// Reading and writing are separate steps, so the caller must hold the file's lock or another
// station's change could be lost. The 64-bit sum lets a negative change lower an unsigned field.
void AddToLong(DbFileObject& file, Dbp at, std::int64_t change) {
  WriteDbLong(file, at, static_cast<std::uint32_t>(static_cast<std::int64_t>(ReadDbLong(file, at)) + change));
}

struct Extent {
  std::int32_t size = 0;
  std::int32_t offset = 0;
  // The fields are signed, so a stored value of 0x80000000 or more shows as negative and is
  // refused here.
  bool Sound() const { return size >= 0 && offset >= 0 && size % kUnit == 0 && offset % kUnit == 0; }
};

Extent ReadExtent(DbFileObject& dirvault, Dbp at) {
  return {static_cast<std::int32_t>(ReadDbLong(dirvault, at)), static_cast<std::int32_t>(ReadDbLong(dirvault, at + 4))};
}

// The count of the table, or -1 when it cannot be a count of entries the
// file holds.
std::int64_t ExtentCount(DbFileObject& dirvault) {
  const auto count = static_cast<std::int32_t>(ReadDbLong(dirvault, kExtentCount));
  // The long at 0 is taken as the file's length: with 8000 there, a count above 1000 is refused.
  if (count < 0 || static_cast<std::uint64_t>(count) > ReadDbLong(dirvault, 0) / kExtentBytes) return -1;
  return count;
}

// The first extent of at least `size` bytes (its entry's DBP, 0 when
// none); `damaged` when an entry is unsound or missing.
Dbp FindFittingExtent(DbFileObject& dirvault, std::uint32_t size, bool& damaged) {
  const std::int64_t count = ExtentCount(dirvault);
  damaged = count < 0;
  for (std::int64_t i = 1; i <= count; ++i) {
    // Entries count from 1. A missing one becomes {-1, -1}, which Sound() refuses, so it is
    // handled like a bad one.
    const Dbp at = FindIndexEntry2(dirvault, kExtentTable, kExtentBytes, static_cast<std::int32_t>(i));
    const Extent extent = at == 0 ? Extent{-1, -1} : ReadExtent(dirvault, at);
    if (!extent.Sound()) {
      damaged = true;
      return 0;
    }
    // The first fit ends the search, so entries behind it are not checked in this call.
    if (static_cast<std::uint32_t>(extent.size) >= size) return at;
  }
  return 0;
}

// Cuts `size` bytes off the front of the extent and returns their offset: from 2048 bytes at 4096,
// a request for 1536 yields 4096 and leaves 512 bytes at 5632. The extent must hold at least
// `size` bytes, as FindFittingExtent has made sure.
std::uint32_t TakeFromExtent(DbFileObject& dirvault, Dbp at, std::uint32_t size) {
  Extent extent = ReadExtent(dirvault, at);
  const auto offset = static_cast<std::uint32_t>(extent.offset);
  extent.offset += static_cast<std::int32_t>(size);
  extent.size -= static_cast<std::int32_t>(size);
  if (extent.size == 0) {
    // The last entry takes the emptied one's place.
    const auto count = static_cast<std::int32_t>(ReadDbLong(dirvault, kExtentCount));
    // The search reads entries 1 to count, so the table may have no gaps and shrinks from its end.
    // With 3 entries and the first used up, entry 3 is read, zeroed and written to place 1, and
    // the count becomes 2.
    const Dbp last = FindIndexEntry2(dirvault, kExtentTable, kExtentBytes, count);
    if (last != 0) {
      extent = ReadExtent(dirvault, last);
      WriteDbLong(dirvault, last, 0);
      WriteDbLong(dirvault, last + 4, 0);
    }
    WriteDbLong(dirvault, kExtentCount, static_cast<std::uint32_t>(count - 1));
    // The emptied entry was itself the last; it is zeroed and outside the count, so the writes
    // below must not touch it.
    if (last == at) return offset;
  }
  WriteDbLong(dirvault, at, static_cast<std::uint32_t>(extent.size));
  WriteDbLong(dirvault, at + 4, static_cast<std::uint32_t>(extent.offset));
  return offset;
}

// Builds the stored layout in the heading: entries renumbered and placed
// one after another behind the leading part, the lengths set. The old
// numbers and positions, for putting back.
struct EntryPlace {
  std::uint16_t stream_number;
  std::uint32_t position;
};
// With a leading part of 200 bytes, streams of 1000 and 300 bytes and 260 bytes used in the
// heading, the streams land at 200 and 1200, the trailing part at 1500, and the total is 1500 + 60
// = 1560.
std::vector<EntryPlace> LayOutRecord(HeadingBuffer& heading) {
  std::uint32_t author_end = 0;
  const std::uint32_t header_part = FindAuthorField(heading.bytes, heading.used, author_end);
  const std::uint16_t entries = heading.Word(record_header::kEntryCount);
  std::vector<EntryPlace> old;
  std::uint32_t running = header_part;
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint32_t at = kRecordHeaderSize + stream_entry::kBytes * i;
    old.push_back({heading.Word(at + stream_entry::kStreamNumber), heading.Long(at + stream_entry::kPosition)});
    heading.SetWord(at + stream_entry::kStreamNumber, static_cast<std::uint16_t>(i + 1));
    heading.SetLong(at + stream_entry::kPosition, running);
    running += heading.Long(at + stream_entry::kLength);
  }
  heading.SetWord(record_header::kHeaderPart, static_cast<std::uint16_t>(header_part));
  heading.SetWord(record_header::kStreamNumber, entries);
  heading.SetLong(record_header::kTrailingOffset, running);
  heading.SetLong(record_header::kTotal, running + (heading.used - header_part));
  return old;
}

// Matches by index alone, so the entries must still be in the order LayOutRecord found them.
void PutBackEntries(HeadingBuffer& heading, const std::vector<EntryPlace>& old) {
  for (std::size_t i = 0; i < old.size(); ++i) {
    const auto at = static_cast<std::uint32_t>(kRecordHeaderSize + stream_entry::kBytes * i);
    heading.SetWord(at + stream_entry::kStreamNumber, old[i].stream_number);
    heading.SetLong(at + stream_entry::kPosition, old[i].position);
  }
}

// The copy buffer on its way to the message database: written out whole
// at the running position each time it fills.
class RecordWriter {
 public:
  // The handle is copied, so the writer must be made after the database is reopened for writing,
  // as WriteMessageRecord does.
  RecordWriter(ArchiverState& state, std::uint32_t offset)
      : handle_(state.message_database), buffer_(state.copy_buffer), position_(offset) {}

  bool Put(const std::uint8_t* bytes, std::uint32_t count) {
    while (count > 0) {
      // A full buffer is flushed at once, so there is room here on every pass and the loop moves
      // on.
      const auto n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(buffer_.size()) - fill_);
      std::memcpy(buffer_.data() + fill_, bytes, n);
      fill_ += n;
      bytes += n;
      count -= n;
      if (fill_ == buffer_.size() && !Flush()) return false;
    }
    return true;
  }
  // Scrambled as one unit of the record.
  bool PutUnit(const std::uint8_t* bytes, std::uint32_t count) {
    // Scrambled into a copy, because the heading is still needed in the clear after a failed
    // delivery.
    std::vector<std::uint8_t> scrambled(count);
    ScrambleBlock(bytes, scrambled.data(), count);
    return Put(scrambled.data(), count);
  }
  // The stream's scratch file, whose bytes are scrambled already.
  bool PutFile(const std::string& name, std::uint32_t length) {
    DosHandle file(DosOpen(name, kModeRead));
    if (file.get() == kNoHandle) return false;
    std::array<std::uint8_t, kUnit> piece{};
    while (length > 0) {
      const std::uint32_t n = std::min(length, kUnit);
      // A scratch file shorter than its entry's length fails the record; bytes beyond that length
      // are not read.
      if (DosRead(file.get(), n, piece.data()) != n || !Put(piece.data(), n)) return false;
      length -= n;
    }
    return true;
  }
  // The last unit filled with zeros up to the next 512 bytes.
  bool Finish() {
    // The buffer's size must be a multiple of 512 for the padding to fit. Full flushes then
    // advance by whole units, and the file gets exactly the rounded size that was reserved.
    const std::uint32_t padded = RoundedUp(fill_);
    std::fill(buffer_.begin() + fill_, buffer_.begin() + padded, 0);
    fill_ = padded;
    return Flush();
  }

 private:
  bool Flush() {
    if (fill_ == 0) return true;
    DosSeek(handle_, position_);
    // A short write is a failure and leaves the position and the fill as they were.
    if (WriteDbFile(handle_, fill_, buffer_.data()) != fill_) return false;
    position_ += fill_;
    fill_ = 0;
    return true;
  }

  FileHandle handle_;
  std::vector<std::uint8_t>& buffer_;
  std::uint32_t position_;
  std::uint32_t fill_ = 0;
};

bool WriteRecordUnits(ArchiverState& state, const HeadingBuffer& heading, std::uint32_t offset,
                      const std::vector<std::string>& stream_files) {
  const std::uint32_t header_part = heading.Word(record_header::kHeaderPart);
  RecordWriter writer(state, offset);
  // The fixed header is a unit of its own, because AdjustMessageRefCount unscrambles and rewrites
  // just these bytes.
  if (!writer.PutUnit(heading.bytes.data(), kRecordHeaderSize)) return false;
  if (!writer.PutUnit(heading.bytes.data() + kRecordHeaderSize, header_part - kRecordHeaderSize)) return false;
  const std::uint16_t entries = heading.Word(record_header::kEntryCount);
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint32_t at = kRecordHeaderSize + stream_entry::kBytes * i;
    const std::uint32_t length = heading.Long(at + stream_entry::kLength);
    // An empty stream needs no scratch file.
    if (length == 0) continue;
    if (i >= stream_files.size() || !writer.PutFile(stream_files[i], length)) return false;
  }
  return writer.PutUnit(heading.bytes.data() + header_part, heading.used - header_part) && writer.Finish();
}

}  // namespace

std::int64_t ReserveMessageSpace(ArchiverState& state, std::uint32_t size) {
  DbFileObject& dirvault = state.post_office_file;
  LockDbFile(dirvault);
  // Read under the lock: another station may have taken the extent.
  bool damaged = false;
  if (const Dbp at = FindFittingExtent(dirvault, size, damaged)) return TakeFromExtent(dirvault, at, size);
  // A damaged table is dropped whole: its space is no longer offered, but a bad entry cannot send
  // a new record over a stored one.
  if (damaged) {
    WriteDbLong(dirvault, kExtentCount, 0);
    WriteDbLong(dirvault, kExtentTable, 0);
  }
  const std::uint32_t end = ReadDbLong(dirvault, kUsedEnd);
  // The 64-bit sum cannot wrap. With the end at 0x7FFFFE00, 512 more bytes give 0x80000000, one
  // past the limit, and are refused. An end off the 512 boundary is refused too, since a record
  // placed there would later make an extent that Sound() rejects.
  if (DosDiskFree(state.post_office_directory) < size || std::uint64_t{end} + size > kLargestDatabase ||
      end % kUnit != 0) {
    UnlockDbFile(dirvault);
    return -1;
  }
  WriteDbLong(dirvault, kUsedEnd, end + size);
  return end;
}

bool AllocateMessageSlot(ArchiverState& state, HeadingBuffer& heading, std::int16_t references, StoredRecord& record) {
  record.size = RoundedUp(heading.Long(record_header::kTotal));
  const std::int64_t offset = ReserveMessageSpace(state, record.size);
  // The lock is already released on this way out; below it is still held.
  if (offset < 0) return false;
  DbFileObject& dirvault = state.post_office_file;
  record.offset = static_cast<std::uint32_t>(offset);
  AddToLong(dirvault, kMessageCount, 1);
  AddToLong(dirvault, kStoredBytes, record.size);
  // Raised and read under the same lock, so two stations do not get the same number.
  AddToLong(dirvault, kSequenceCounter, 1);
  record.sequence = ReadDbLong(dirvault, kSequenceCounter);
  heading.SetLong(record_header::kSequence, record.sequence);
  // Set to the full number of recipients before any delivery; StoreMessage later takes back the
  // failed ones.
  heading.SetWord(record_header::kReferences, static_cast<std::uint16_t>(references));
  record.slot = AllocateBitmapSlot(dirvault, kSlotBitmap);
  WriteDbLong(dirvault, GetIndexEntry2(dirvault, kPositionTable, 4, record.slot), record.offset);
  UnlockDbFile(dirvault);
  return true;
}

bool WriteMessageRecord(ArchiverState& state, const HeadingBuffer& heading, std::uint32_t offset,
                        const std::vector<std::string>& stream_files) {
  // Under read-only access the database is opened for writing just for this record. Failing to get
  // back to read-only ends the program, even when the record was written.
  const bool reopen = ReadOnlyAccess();
  if (reopen && !OpenMessageDatabase(state, true)) return false;
  const bool written = WriteRecordUnits(state, heading, offset, stream_files);
  ResetDisk();
  if (reopen && !OpenMessageDatabase(state, false)) EndProgram("Database file cannot be opened.\n", 1);
  return written;
}

// An unusable count starts the table afresh with this extent as entry 1. Adjoining extents are not
// joined: two of 512 bytes side by side do not serve a request for 1024.
void AddFreeExtent(ArchiverState& state, std::uint32_t offset, std::uint32_t size) {
  DbFileObject& dirvault = state.post_office_file;
  std::int64_t count = ExtentCount(dirvault);
  if (count < 0) {
    count = 0;
    WriteDbLong(dirvault, kExtentTable, 0);
  }
  const Dbp at = GetIndexEntry2(dirvault, kExtentTable, kExtentBytes, static_cast<std::int32_t>(count + 1));
  WriteDbLong(dirvault, at, size);
  WriteDbLong(dirvault, at + 4, offset);
  WriteDbLong(dirvault, kExtentCount, static_cast<std::uint32_t>(count + 1));
}

// Reverses the entries of AllocateMessageSlot under one lock, but leaves the sequence counter
// alone, so the number is not given out again. The size must be the rounded one, or Sound() would
// later refuse the extent and the table would be dropped.
void FreeMessageRecord(ArchiverState& state, const StoredRecord& record) {
  DbFileObject& dirvault = state.post_office_file;
  LockDbFile(dirvault);
  AddFreeExtent(state, record.offset, record.size);
  AddToLong(dirvault, kMessageCount, -1);
  AddToLong(dirvault, kStoredBytes, -static_cast<std::int64_t>(record.size));
  FreeBitmapSlot(dirvault, kSlotBitmap, record.slot);
  // Overwritten so that the slot no longer points at space another record may take.
  if (const Dbp at = FindIndexEntry2(dirvault, kPositionTable, 4, record.slot)) WriteDbLong(dirvault, at, 0xFFFFFFFFu);
  UnlockDbFile(dirvault);
}

// The header is read, changed and written back under one lock, so two stations do not overwrite
// each other's counts. From 3 references, -1 leaves 2, while -3 gives 0 and frees the record. When
// the header is not the expected one or cannot be read or written, nothing is freed.
bool AdjustMessageRefCount(ArchiverState& state, const StoredRecord& record, int change) {
  std::array<std::uint8_t, kRecordHeaderSize> header{};
  LockMessageFile(record.offset);
  const FileHandle database = state.message_database;
  DosSeek(database, record.offset);
  bool sound = ReadDbFile(database, kRecordHeaderSize, header.data()) == kRecordHeaderSize;
  UnscrambleBlock(header.data(), header.data(), kRecordHeaderSize);
  HeadingBuffer read;
  std::copy(header.begin(), header.end(), read.bytes.begin());
  const auto references = static_cast<std::int16_t>(read.Word(record_header::kReferences));
  const std::uint16_t header_part = read.Word(record_header::kHeaderPart);
  // The sequence number tells whether this is still the same message, as another record may have
  // taken the offset since.
  sound = sound && read.Long(record_header::kSequence) == record.sequence && references >= 0 &&
          read.Word(record_header::kKind) == record_header::kStoredMessage && header_part >= kRecordHeaderSize &&
          header_part <= kRecordBufferSize;
  // Stops at 0, as a negative count would be stored as a large unsigned word.
  const int count = std::max(0, references + change);
  if (sound) {
    read.SetWord(record_header::kReferences, static_cast<std::uint16_t>(count));
    ScrambleBlock(read.bytes.data(), header.data(), kRecordHeaderSize);
    DosSeek(database, record.offset);
    sound = WriteDbFile(database, kRecordHeaderSize, header.data()) == kRecordHeaderSize;
  }
  // Released before FreeMessageRecord locks the post office file, so the two locks are not held
  // together here.
  UnlockMessageFile(record.offset);
  if (!sound) return false;
  if (count == 0) {
    StoredRecord freed = record;
    // Taken from the stored total, so the caller's `size` does not matter.
    freed.size = RoundedUp(read.Long(record_header::kTotal));
    FreeMessageRecord(state, freed);
  }
  return true;
}

bool StoreMessage(ArchiverState& state, HeadingBuffer& heading, const RecipientTable& table) {
  if (!AuthorIsEntry(state, heading, field_type::kAuthor, state.user_entry)) {
    PrintText("Author name corrupted.\n");
    return false;
  }
  // Kept for two uses: undoing the layout when no space is found, and finding the scratch files by
  // their old numbers at the end.
  const HeadingBuffer saved = heading;
  // The scratch files go by the numbers the streams have while composed.
  std::vector<std::string> stream_files;
  for (std::uint16_t i = 0; i < heading.Word(record_header::kEntryCount); ++i) {
    const std::uint32_t at = kRecordHeaderSize + stream_entry::kBytes * i;
    stream_files.push_back(SegTempFileName(state, heading.Word(at + stream_entry::kStreamNumber)));
  }
  const std::vector<EntryPlace> old = LayOutRecord(heading);
  StoredRecord record;
  if (!AllocateMessageSlot(state, heading, static_cast<std::int16_t>(table.size()), record)) {
    PrintText("Insufficient disk space to store message.\n");
    heading = saved;
    return false;
  }
  int failed = static_cast<int>(table.size());
  const bool written = WriteMessageRecord(state, heading, record.offset, stream_files);
  if (!written) {
    PrintText("Message cannot be stored.\n");
    // No header reached the file for a reference count to free it by.
    FreeMessageRecord(state, record);
  } else {
    failed = DeliverMessage(state, table, record.slot, record.sequence);
  }
  if (written && failed == 0) {
    DeleteSegTempFiles(state, saved);
    return true;
  }
  // The entries get their old numbers back, so they name the scratch files again, which are kept
  // after a failure.
  PutBackEntries(heading, old);
  // With 1 of 3 recipients failed the count becomes 2; with all 3 failed it reaches 0 and the
  // record is freed.
  if (written && failed > 0) AdjustMessageRefCount(state, record, -failed);
  return false;
}

}  // namespace po::archiver
