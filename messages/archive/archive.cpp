// The archive cursor: opening and indexing the archive file, moving over
// its records and reading them.

#include "messages/archive/archive.h"

#include <algorithm>
#include <cstring>

#include "engine/base/attribute_buffer.h"
#include "engine/files/msg_pt.h"
#include "messages/archive/archive_file.h"
#include "messages/archive/archived_record.h"

namespace po {
namespace {

// Presents an archive file as a message cursor, where a record's id is its file offset plus 1, so
// that 0 can mean no record. Opening the file walks it from the front, each header's length giving
// the next id, and collects the ids that load in a rising index. Moves go through that index and
// then reload the one shared record object from the file. Moving past the end of the index, asking
// for the last record or refreshing resumes the walk, which picks up records appended since.
constexpr std::size_t kIndexRoom = 100;

}  // namespace

Archive::Archive(Session* session, const std::string& path, bool create) : Msg(session), path_(path) {
  kind_ = kind::kArchive;
  index_.reserve(kIndexRoom);
  bool created = false;
  archive_file_ = OpenArchiveFile(session_, path_, create, &created);
  if (!archive_file_) {
    open_status_ = err::kFailure;
    return;
  }
  mutable_record() = std::make_shared<ArchivedRecord>(session_, archive_file_, 0);
  const std::uint32_t length = FileLength();
  if (created || length == 0) {
    mutable_record()->InitNew();
    return;
  }
  // A file with content must start with a loadable record. A failed load leaves the damaged
  // status, which is replaced here because the file as a whole does not count as an archive.
  if (length <= MsgRecordHeader::kSize || !LoadRecordAt(1)) {
    open_status_ = err::kInvalidFile;
    return;
  }
  BuildIndex();
}

Archive::~Archive() = default;

std::uint32_t Archive::FileLength() { return archive_file_ ? archive_file_->Length() : 0; }

void Archive::BuildIndex() {
  index_.clear();
  ReadOn(0);
  First();
}

// The status is cleared first because LoadCurrent only ever sets it on failure; an older error
// would otherwise make a good record look bad.
bool Archive::LoadRecordAt(std::uint32_t id) {
  current_ = id;
  open_status_ = err::kOk;
  LoadCurrent();
  return open_status_ == err::kOk;
}

std::uint32_t Archive::ReadOn(std::uint32_t from) {
  std::uint32_t good = from;
  std::uint32_t next = from;
  if (from == 0) {
    next = FirstId();
  } else {
    current_ = from;
    LoadCurrent();
    if (open_status_ == err::kOk) next = NextId();
  }
  // Ids rise with every step (a record is at least a header long), so the
  // walk ends.
  while (next != 0 && LoadRecordAt(next)) {
    index_.push_back(next);
    good = next;
    next = NextId();
  }
  // A record that cannot be loaded ends the archive as this cursor sees
  // it: the one before stays current and the archive usable.
  open_status_ = err::kOk;
  current_ = good;
  if (good != 0) LoadCurrent();
  return good;
}

// The binary search relies on the index being in rising order, which holds because ReadOn appends
// ids in file order.
std::ptrdiff_t Archive::IndexOf(std::uint32_t id) const {
  const auto at = std::lower_bound(index_.begin(), index_.end(), id);
  return at != index_.end() && *at == id ? at - index_.begin() : -1;
}

std::uint32_t Archive::FirstId() { return FileLength() != 0 ? 1 : 0; }

// Works from the header of the loaded record, so the current record must have been loaded first.
std::uint32_t Archive::NextId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  const MsgRecordHeader header = mutable_record()->header();
  // A zero length would give the current id again and the walk would never end.
  if (header.total_length == 0) return 0;
  // The sum is made in 64 bits so that a huge length cannot wrap to a small id. With id 1 and
  // length 300 the next id is 301, offset 300; in a file of 300 bytes that is the end, and the
  // answer is 0.
  const std::uint64_t next = std::uint64_t{current_} + header.total_length;
  return next - 1 < FileLength() ? static_cast<std::uint32_t>(next) : 0;
}

std::uint32_t Archive::PrevId() {
  const std::ptrdiff_t at = IndexOf(current_);
  // Covers both an id that is not in the index (-1) and the first record (0).
  return at > 0 ? index_[static_cast<std::size_t>(at - 1)] : 0;
}

// An unknown id leaves the cursor where it is, so callers must compare the returned id with the
// one they asked for.
std::uint32_t Archive::SetCurrent(std::uint32_t id) {
  if (id == current_ || IndexOf(id) < 0) return current_;
  current_ = id;
  LoadCurrent();
  return current_;
}

std::uint32_t Archive::First() {
  current_ = index_.empty() ? 0 : index_.front();
  if (current_ != 0) LoadCurrent();
  return current_;
}

std::uint32_t Archive::Next() {
  const std::ptrdiff_t at = IndexOf(current_);
  if (at < 0) return 0;
  const auto following = static_cast<std::size_t>(at + 1);
  if (following < index_.size()) {
    current_ = index_[following];
    LoadCurrent();
    return current_;
  }
  // At the end of the index: read on, in case records were appended.
  const std::uint32_t from = current_;
  // ReadOn leaves the cursor on the last record it found, so the step to the first new one is made
  // afterwards. With index 1, 301 and new records 601 and 901, it stops at 901 and index_[2]
  // brings the cursor back to 601.
  if (ReadOn(from) == from) return 0;
  current_ = index_[following];
  LoadCurrent();
  return current_;
}

std::uint32_t Archive::Previous() {
  const std::uint32_t previous = PrevId();
  if (previous != 0) {
    current_ = previous;
    LoadCurrent();
  }
  return previous;
}

std::uint32_t Archive::Last() {
  if (!archive_file_) return current_ = 0;
  // Reads on even when the index is filled, so the result is the file's present last good record;
  // an archive that was empty when opened is walked from its start.
  return ReadOn(index_.empty() ? 0 : index_.back());
}

// Counts the records found so far, without looking at the file for new ones.
std::uint32_t Archive::Count() { return static_cast<std::uint32_t>(index_.size()); }

int Archive::Refresh(bool) {
  if (!archive_file_) return 0;
  const std::size_t before = index_.size();
  const std::uint32_t remembered = current_;
  Last();
  current_ = remembered;
  if (current_ != 0) LoadCurrent();
  return index_.size() > before ? 1 : 0;
}

void Archive::LoadCurrent() {
  std::shared_ptr<HeadBuf>& record = mutable_record();
  // Unbound until every check has passed, so each early return leaves no record bound.
  set_record_bound(false);
  if (current_ == 0 || !archive_file_) return;
  if (record.use_count() > 1) {
    // Lists opened under the message keep the record (and its file) they
    // were opened on; this cursor goes on with a file and record of its
    // own.
    std::shared_ptr<MsgPT> own = OpenArchiveFile(session_, path_, false, nullptr);
    if (own) archive_file_ = std::move(own);
    record = std::make_shared<ArchivedRecord>(session_, archive_file_, current_ - 1);
  } else {
    record->Rebind(1, 0, static_cast<std::int32_t>(current_ - 1));
  }
  const std::uint32_t position = current_ - 1;
  // The order matters: the header is looked at only after it has loaded, and the whole record is
  // read only once its length is known to fit. At position 300 a length of 200 needs a file of at
  // least 500 bytes.
  const bool good = record->Load(static_cast<std::int32_t>(position)) != 0 &&
                    record->header().kind == kStoredRecordKind &&
                    std::uint64_t{position} + record->header().total_length <= FileLength() && record->LoadAll();
  if (!good) {
    open_status_ = err::kArchiveDamaged;
    return;
  }
  set_record_bound(true);
}

void Archive::GetLinkNumbers(std::uint32_t* slot, std::uint32_t* sequence) {
  *slot = 0xFFFFFFFFu;
  *sequence = 0;
}

void* Archive::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  // Comes before the switch, so even the archive's path is refused while there is no current
  // record.
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  switch (code) {
    case msg_attr::kSlotNumber: return AnswerLong(buffer, size, 0xFFFFFFFFu);
    case msg_attr::kSequenceNumber: return AnswerLong(buffer, size, 0);
    case msg_attr::kReadMark: return AnswerWord(buffer, size, 1);
    case kArchivePathAttribute: return buffer != nullptr ? AnswerText(buffer, size, path_) : nullptr;
    case kRecordIdAttribute: return EngineObject::GetAttribute(code, buffer, size);
    default: return StoredRecordAttribute(code, buffer, size);
  }
}

std::int16_t Archive::SetAttribute(AttributeCode code, const void* value) {
  if (code == msg_attr::kReadMark || code == msg_attr::kIsReceipt) return err::kFailure;
  return Msg::SetAttribute(code, value);
}

std::int16_t Archive::Delete() { return err::kFailure; }

}  // namespace po
