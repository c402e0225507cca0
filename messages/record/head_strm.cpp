/*
 * Finds a record by its slot, keeps its checked header in memory and changes its reference count
 * on disk. Load gets the position from ResolvePosition, makes room with Reserve, reads through
 * ReadUnit and accepts the header when IsSound passes it. AdjustRefCount calls Load first for the
 * position and sequence number, then works on a second copy read under the lock, because the
 * buffer may be older than the disk. The slot, position and header_loaded_ describe one record
 * together, so each change of identity goes through Bind.
 */
#include "messages/record/head_strm.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "engine/base/date_time.h"
#include "engine/files/msg_pt.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "engine/storage/message_space.h"
#include "engine/storage/page_table_store.h"
#include "messages/lists/msg_ref_q.h"
#include "messages/lists/par_list.h"

namespace po {
namespace {

constexpr std::size_t kBufferStep = 512;

// The lock on the 512 bytes at a record's position, let go of on every way
// out (a fatal error included). Unlocking writes nothing.
class RecordRegionLock {
 public:
  RecordRegionLock(MsgPT& file, std::uint32_t offset) : file_(file), offset_(offset) {
    locked_ = file_.LockForUpdate(offset_);
  }
  ~RecordRegionLock() {
    if (locked_) file_.UnlockAfterUpdate(offset_);
  }
  RecordRegionLock(const RecordRegionLock&) = delete;
  RecordRegionLock& operator=(const RecordRegionLock&) = delete;
  bool locked() const { return locked_; }

 private:
  MsgPT& file_;
  std::uint32_t offset_;
  bool locked_ = false;
};

}  // namespace

HeadStrm::HeadStrm(Session* session, std::uint32_t slot, std::uint32_t expected_sequence, MsgPT* file,
                   std::int32_t position)
    : session_(session), file_(file != nullptr ? file : (session != nullptr ? session->message_file() : nullptr)) {
  stored_ = file != nullptr || slot != 0;
  Bind(slot, expected_sequence, position);
  // The base version is named outright: a derived override cannot run while this constructor does.
  if (!stored_) HeadStrm::InitNew();
}

// Defined here, where ParList and MsgRefQ are complete types; the header only declares them, and
// unique_ptr needs the full type to delete.
HeadStrm::~HeadStrm() = default;

void HeadStrm::Bind(std::uint32_t slot, std::uint32_t expected_sequence, std::int32_t position) {
  slot_ = slot;
  expected_sequence_ = expected_sequence;
  position_ = position;
  header_loaded_ = false;
}

void HeadStrm::BindStored(std::uint32_t slot, std::uint32_t sequence, std::int32_t position) {
  stored_ = true;
  Bind(slot, sequence, position);
  // Has to follow Bind, which clears the flag; the buffer already holds this record's header.
  header_loaded_ = true;
}

void HeadStrm::Rebind(std::uint32_t slot, std::uint32_t expected_sequence, std::int32_t position) {
  // Slot 0 means a new record only in the message database. In another file records are found by
  // position, so slot 0 still names a stored one.
  stored_ = slot != 0 || !InMessageFile();
  Bind(slot, expected_sequence, position);
  if (!stored_) InitNew();
}

void HeadStrm::InitNew() {
  if (!Reserve(MsgRecordHeader::kSize)) return;
  MsgRecordHeader fresh;
  const DateTimeNow now = TodayAndNow();
  fresh.date = now.date.Packed();
  fresh.time = now.time.Packed();
  set_header(fresh);
}

bool HeadStrm::Reserve(std::size_t length) {
  if (length > kLoadLimit) return false;
  if (buffer_ && capacity_ >= length) return true;
  // Rounds up past the length even when it is a multiple: 32 gives 512, 512 gives 1,024, and the
  // limit of 4,096 gives 4,608.
  const std::size_t grown = (length / kBufferStep + 1) * kBufferStep;
  std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[grown]());
  if (!bigger) {
    // The old bytes are given up too, so that capacity_ of 0 tells header() and ReadUnit that
    // nothing is there.
    buffer_.reset();
    capacity_ = 0;
    return false;
  }
  if (buffer_) std::memcpy(bigger.get(), buffer_.get(), capacity_);
  buffer_ = std::move(bigger);
  capacity_ = grown;
  return true;
}

bool HeadStrm::InMessageFile() const {
  return file_ != nullptr && session_ != nullptr && file_ == session_->message_file();
}

bool HeadStrm::IsStored() const { return stored_; }

std::int32_t HeadStrm::ResolvePosition() const {
  if (!InMessageFile()) return 0;
  UserPT* dirvault = session_->post_office_table();
  if (dirvault == nullptr || slot_ == 0) return -1;
  PageTableStore store(*dirvault);
  return GetMessagePosition(static_cast<std::int32_t>(slot_), store);
}

bool HeadStrm::ReadUnit(std::uint32_t offset, std::size_t at, std::size_t n) {
  if (n == 0) return true;
  // Added in 64 bits: position 2,000,000,000 with offset 200,000,000 passes the 32-bit signed
  // limit and is refused instead of wrapping to a negative seek.
  const std::int64_t where = std::int64_t{position_} + offset;
  if (file_ == nullptr || position_ < 0 || where > std::numeric_limits<std::int32_t>::max()) return false;
  if (at + n > capacity_) return false;
  if (!file_->Seek(static_cast<std::int32_t>(where))) return false;
  return file_->ReadScrambled(buffer_.get() + at, static_cast<std::uint32_t>(n)) == n;
}

int HeadStrm::Load(std::int32_t position) {
  // A new record has nothing to read; its buffer stays as it is, though the result is 0.
  if (!stored_) return 0;
  if (position == -1) position = position_;
  if (header_loaded_ && position == position_ && position >= 0) return MsgRecordHeader::kSize;
  header_loaded_ = false;
  const bool by_slot = position < 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (by_slot) position = ResolvePosition();
    // Set before the read, because ReadUnit adds its offset to position_.
    position_ = position;
    if (position >= 0 && Reserve(MsgRecordHeader::kSize) && ReadUnit(0, 0, MsgRecordHeader::kSize) &&
        header().IsSound(expected_sequence_)) {
      header_loaded_ = true;
      return MsgRecordHeader::kSize;
    }
    // What this station has cached may be older than the disk: another
    // station may have freed the slot and stored another record where the
    // cached slot table or read block still shows the old one. The record
    // is unreadable only when a fresh read says so too.
    if (file_ == nullptr || !InMessageFile()) break;
    file_->Flush();
    // (Inside an update of dirvault its pages are already fresh.)
    UserPT* dirvault = session_->post_office_table();
    if (by_slot && dirvault != nullptr && !dirvault->InUpdate()) dirvault->DropPages();
  }
  // A known position that failed is not looked up again in this call; forgetting it makes the next
  // Load go by the slot.
  position_ = -1;
  if (capacity_ >= MsgRecordHeader::kSize) std::memset(buffer_.get(), 0, MsgRecordHeader::kSize);
  return 0;
}

MsgRecordHeader HeadStrm::header() const {
  // Decoding zeros gives kind 0 and header-part length 0, which IsSound refuses; a default-built
  // header would show 'M' and 32.
  if (capacity_ < MsgRecordHeader::kSize) return MsgRecordHeader::Decode(std::array<std::uint8_t, 32>{}.data());
  return MsgRecordHeader::Decode(buffer_.get());
}

void HeadStrm::set_header(const MsgRecordHeader& header) {
  if (Reserve(MsgRecordHeader::kSize)) header.Encode(buffer_.get());
}

std::uint32_t HeadStrm::SequenceToMatch() const {
  // An expected number of 0 accepts any record, so the number from the loaded header stands in for
  // it. Load must have succeeded before.
  return expected_sequence_ != 0 ? expected_sequence_ : header().sequence;
}

EngineError HeadStrm::AdjustRefCount(std::int16_t delta) {
  if (!InMessageFile()) return err::kOk;
  if (Load() == 0) return err::kMessageUnreadable;
  return ChangeStoredCount(delta, SequenceToMatch());
}

EngineError HeadStrm::ChangeStoredCount(std::int16_t delta, std::uint32_t sequence) {
  MsgPT& file = *file_;
  // Earlier pending bytes go out first, so that the FlushBuffer after the write below can be
  // compared with these 32 bytes alone.
  file.FlushBuffer();
  const auto at = static_cast<std::uint32_t>(position_);
  MsgRecordHeader stored;
  {
    RecordRegionLock lock(file, at);
    if (!lock.locked()) return err::kFailure;
    // Read from the disk, not from the read block: another station may
    // have changed the count since.
    file.Flush();
    std::uint8_t bytes[MsgRecordHeader::kSize];
    if (!file.Seek(position_) || file.ReadScrambled(bytes, sizeof bytes) != sizeof bytes) {
      return err::kMessageUnreadable;
    }
    stored = MsgRecordHeader::Decode(bytes);
    // A freed slot may hold another message by now: change only this one.
    if (!stored.IsSound(sequence)) return err::kMessageUnreadable;
    // Only a stored message has a count of its own; an attached record's
    // header is part of its carrier's body.
    if (stored.kind != kStoredRecordKind) return err::kFailure;
    // Summed in 32 bits so that both ends can be tested: 32,767 plus 1 gives 32,768 and kFull, 0
    // is allowed and -1 is not. IsSound has already refused a stored count of 0, so a record given
    // up cannot be revived here.
    const std::int32_t count = std::int32_t{stored.reference_count} + delta;
    if (count < 0) return err::kFailure;
    if (count > std::numeric_limits<std::int16_t>::max()) return err::kFull;
    stored.reference_count = static_cast<std::int16_t>(count);
    stored.Encode(bytes);
    if (!file.Seek(position_) || file.WriteScrambled(sizeof bytes, bytes) != sizeof bytes ||
        file.FlushBuffer() != sizeof bytes) {
      return err::kFailure;
    }
  }
  // Only the count is carried over; the other header values in the buffer stay as this object has
  // them.
  if (header_loaded_) {
    MsgRecordHeader mine = header();
    mine.reference_count = stored.reference_count;
    set_header(mine);
  }
  // The zero count is on disk and the lock released before the space is given back, so a fresh
  // read already finds the record unsound.
  if (stored.reference_count == 0 && session_->post_office_table() != nullptr) {
    PageTableStore store(*session_->post_office_table());
    FreeMessageSpace(static_cast<std::int32_t>(slot_), stored.total_length, store);
  }
  return err::kOk;
}

ParList* HeadStrm::RecipientList() {
  if (!recipients_) recipients_.reset(new (std::nothrow) ParList(session_));
  return recipients_.get();
}

// Passing null leaves no list, and the next RecipientList call makes an empty one. Pointers handed
// out earlier belong to the returned list.
std::unique_ptr<ParList> HeadStrm::ReplaceRecipientList(std::unique_ptr<ParList> list) {
  std::unique_ptr<ParList> previous = std::move(recipients_);
  recipients_ = std::move(list);
  return previous;
}

MsgRefQ* HeadStrm::MessageReferences() {
  if (!references_) references_.reset(new (std::nothrow) MsgRefQ(session_));
  return references_.get();
}

}  // namespace po
