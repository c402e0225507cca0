/*
 * Presents the content-stream entries of a record, of one item or of the whole message, and gives
 * byte access to the current one. Data calls go through CurrentField, which finds the entry and
 * opens its stream on first use: a read-only handle on the message database when the entry has a
 * position, a scratch file of the record when the position is 0. The open stream, its base,
 * position and length are shared state that CloseStream clears, so moving to another entry starts
 * again at byte 0. Add either empties an entry, shares the bytes of a stored message or copies
 * them into a scratch file, and Delete undoes the matching parts.
 */
#include "messages/items/seg.h"

#include <algorithm>
#include <array>
#include <new>

#include "engine/base/progress_notifier.h"
#include "engine/files/msg_pt.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "messages/lists/msg_ref_q.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "messages/record/stream_entry.h"

namespace po {
namespace {

// An id higher than a list can reach: asking for it makes EntryOffset walk to the end, where the
// count is set.
constexpr std::uint32_t kCountingMark = 32000;
constexpr std::uint32_t kFirstField = 32;
constexpr std::uint32_t kCopyChunk = 4096;
// The bound item of a list opened under an item list without a current
// item: one that no entry names, so that the list shows nothing.
constexpr std::uint32_t kNoItem = 0x10001;

// 0 means the whole message. For kNoItem the index compared is 0x10000, which is beyond the 16
// bits an entry has for it.
std::uint32_t BoundItemOf(EngineObject* parent) {
  if (parent == nullptr || parent->kind() != kind::kItems) return 0;
  const std::uint32_t id = parent->Current();
  return id != 0 && id <= 0xFFFF ? id : kNoItem;
}

}  // namespace

Seg::Seg(EngineObject* parent, std::uint32_t) : HeadIter(parent, kStreamSelector) {
  kind_ = kind::kContentStreams;
  // The binding has to be in place before the list is counted, or entries of other items would be
  // taken in.
  bound_item_ = BoundItemOf(parent);
  CountAndStart();
}

Seg::Seg(Session* session) : HeadIter(session) {
  kind_ = kind::kContentStreams;
  selector_ = kStreamSelector;
}

Seg::Seg(Session* session, std::shared_ptr<HeadBuf> record) : Seg(session) {
  record_ = std::move(record);
  CountAndStart();
}

Seg::~Seg() { CloseStream(); }

void Seg::Reset() {
  HeadIter::Reset();
  CloseStream();
}

// Ids number only the entries that match, from 1. With item indexes 0, 1, 1 and the list bound to
// item 2, id 2 is the third entry. The stored count changes only when the walk runs off the end,
// so a lookup that succeeds leaves it alone.
std::uint32_t Seg::EntryOffset(std::uint32_t id) {
  if (!record_ || id == 0) return 0;
  std::uint32_t position = kFirstField;
  std::uint32_t counted = 0;
  for (;;) {
    const std::uint32_t found = record_->FindField(selector_, &position);
    if (found == 0) {
      set_count(counted);
      return 0;
    }
    if (record_->FieldLength(found) != kEntryDataLength) continue;  // not an entry: never read as one
    const StreamEntry entry(record_->MutableFieldData(found) - 2);
    if (bound_item_ != 0 && entry.item_index() != bound_item_ - 1) continue;
    if (++counted == id) return found;
  }
}

std::uint32_t Seg::Count() {
  EntryOffset(kCountingMark);
  return head_link_;
}

// The pointer leads into the record's own buffer. Fetch it again after inserting or deleting a
// field, as the methods here do.
std::uint8_t* Seg::CurrentEntryField() {
  const std::uint32_t offset = EntryOffset(current_);
  return offset != 0 ? record_->MutableFieldData(offset) - 2 : nullptr;
}

// A failed open leaves open_id_ at 0, so the next call tries again. The offset is returned even
// then, which is why callers also test stream_.
std::uint32_t Seg::CurrentField() {
  const std::uint32_t offset = EntryOffset(current_);
  if (offset != 0 && current_ != open_id_) OpenStream(offset);
  return offset;
}

// stream_ points either into stored_file_, which this list owns, or at a scratch file that belongs
// to the record. Only the first is closed by this; scratch data survives and can be opened again.
void Seg::CloseStream() {
  stored_file_.reset();
  stream_ = nullptr;
  open_id_ = 0;
  base_ = position_ = length_ = 0;
}

// The two body bounds count from the start of the record, while `position` is the record's place
// in the file. Load must come first, since all three depend on the header.
bool Seg::StoredRecordExtent(std::int32_t* position, std::uint32_t* body_start, std::uint32_t* body_end) {
  if (record_->Load() == 0) return false;
  const MsgRecordHeader h = record_->header();
  *position = record_->position();
  *body_start = h.header_part_length;
  *body_end = h.kind == kStoredRecordKind ? h.trailing_offset : 0;  // an attached record has no body of its own
  return *position >= 0;
}

// Opens a handle of its own, so seeking here does not disturb the record's file. The post office
// cipher is used only for a record in the message file. A set stored_file_ also marks the stream
// as read-only for WriteStream.
bool Seg::OpenStored(std::uint32_t base, std::uint32_t length, std::uint64_t limit) {
  if (std::uint64_t{base} + length > limit) {
    stream_error_ = err::kUnknownSegment;
    return false;
  }
  Session* session = record_->session();
  MsgPT* records = record_->file();
  if (session == nullptr || records == nullptr) return false;
  const FileCipher* key = record_->InMessageFile() && session->post_office_table() != nullptr
                              ? &session->post_office_table()->cipher()
                              : nullptr;
  auto file = std::unique_ptr<MsgPT>(new (std::nothrow) MsgPT(session, records->Name(), key));
  // Read only: a stored record is never written again.
  if (!file || !file->ReopenFile(kOpenReadOnly)) return false;
  stored_file_ = std::move(file);
  stream_ = stored_file_.get();
  base_ = base;
  length_ = length;
  return true;
}

void Seg::OpenStream(std::uint32_t offset) {
  CloseStream();
  stream_error_ = err::kOk;
  const StreamEntry entry(record_->MutableFieldData(offset) - 2);
  bool opened = false;
  // For a record stored at 4000 with a body from 150 to 900, an entry at 200 with 100 bytes opens
  // at 4200, and its end, 4300, is checked against 4900.
  if (entry.position() != 0) {
    if (record_->IsStored()) {
      std::int32_t at = -1;
      std::uint32_t body_start = 0;
      std::uint32_t body_end = 0;
      if (StoredRecordExtent(&at, &body_start, &body_end) && entry.position() >= body_start &&
          entry.position() <= body_end) {
        opened = OpenStored(static_cast<std::uint32_t>(at) + entry.position(), entry.length(),
                            std::uint64_t{static_cast<std::uint32_t>(at)} + body_end);
      } else {
        stream_error_ = err::kUnknownSegment;
      }
    } else {
      // A composed record sharing a stored message's stream: the position
      // is one in the message database, whose length bounds it.
      MsgPT* records = record_->file();
      opened = records != nullptr && OpenStored(entry.position(), entry.length(), records->Length());
    }
  } else if (TempStreamFiles* files = record_->StreamFiles()) {
    // base_ stays 0 here, because a scratch file holds just this one stream.
    stream_ = files->Find(entry.stream_number());
    length_ = entry.length();
    opened = stream_ != nullptr;
  }
  if (opened) {
    open_id_ = current_;
  } else {
    CloseStream();
    // A more exact error set on the way is kept; the general one fills in only when none was.
    if (stream_error_ == err::kOk) stream_error_ = err::kNoContent;
  }
}

// Gives the bytes asked for, cut to what is left, or 0. With 100 bytes and position 90, a request
// for 20 reads 10. A short read counts as nothing and leaves the position where it was.
std::uint32_t Seg::ReadStream(std::uint32_t n, void* buffer, bool scrambled) {
  if (CurrentField() == 0 || stream_ == nullptr) return 0;
  if (position_ >= length_ || n == 0) return 0;
  n = std::min(n, length_ - position_);
  if (!stream_->Seek(static_cast<std::int32_t>(base_ + position_))) return 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const std::uint32_t got = scrambled ? stream_->ReadScrambled(bytes, n) : stream_->Read(bytes, n);
  if (got != n) return 0;
  position_ += n;
  return n;
}

std::uint32_t Seg::WriteStream(std::uint32_t n, const void* buffer, bool scrambled) {
  if (CurrentField() == 0 || stream_ == nullptr || stored_file_ != nullptr || n == 0) return 0;
  // Seek takes a signed 32-bit offset, so the stream must end within that range.
  if (std::uint64_t{position_} + n > 0x7FFFFFFFu) return 0;
  if (!stream_->Seek(static_cast<std::int32_t>(base_ + position_))) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const std::uint32_t put = scrambled ? stream_->WriteScrambled(n, bytes) : stream_->Write(bytes, n);
  // The next write starts at the stream's position again (it seeks first),
  // so a short write shifts nothing; it only counts as none.
  if (put != n) return 0;
  position_ += n;
  // Only writing past the end changes the length. In a stream of 100 bytes, 30 written at 40 leave
  // it at 100, and 30 written at 90 make it 120.
  if (position_ > length_) SetCurrentLength(position_);
  return n;
}

// The entry's own length is updated along with the cached one, since reopening the stream takes it
// from there.
void Seg::SetCurrentLength(std::uint32_t length) {
  length_ = length;
  if (std::uint8_t* field = CurrentEntryField()) StreamEntry(field).set_length(length);
}

// position_ counts the bytes handed out, not those read ahead into `buffer`, so the file is
// positioned only when the buffer is used up. A buffer must not be carried over a seek or a change
// of entry: its remaining bytes would still come from the old place. The answer 0 can be a data
// byte as well as the end or a failure.
std::uint8_t Seg::GetScrambledByte(ScrambleBuffer& buffer) {
  if (CurrentField() == 0 || stream_ == nullptr || position_ >= length_) return 0;
  const std::uint32_t refill = std::min<std::uint32_t>(static_cast<std::uint32_t>(buffer.bytes.size()), length_ - position_);
  if (buffer.next >= buffer.fill && !stream_->Seek(static_cast<std::int32_t>(base_ + position_))) return 0;
  std::uint8_t byte = 0;
  if (!stream_->GetScrambledByte(buffer, &byte, refill)) return 0;
  ++position_;
  return byte;
}

// Origin 1 counts from the current position, origin 2 from the end, others from the start. With
// 100 bytes and position 40, origin 1 and offset 30 lead to 70, while offset 70 fails. Origin 2
// succeeds with offset 0 alone, and an empty stream refuses every seek.
std::int16_t Seg::SeekStream(std::uint32_t offset, int origin) {
  if (CurrentField() == 0 || stream_ == nullptr || offset >= length_) return err::kFailure;
  std::uint64_t target = offset;
  if (origin == 1) target += position_;
  if (origin == 2) target += length_;
  if (target > length_) return err::kFailure;
  if (!stream_->Seek(static_cast<std::int32_t>(base_ + target))) return err::kFailure;
  position_ = static_cast<std::uint32_t>(target);
  return err::kOk;
}

// Closing also drops the position, so the next access opens the stream again at its start.
std::int16_t Seg::FlushStream() {
  if (CurrentField() != 0 && stream_ != nullptr) CloseStream();
  return err::kOk;
}

// The test is on the identity of the file object, not on its name. Attached messages are excluded
// through their selector.
bool Seg::CopiesPlainly(const Crypt& target) const {
  return session_ != nullptr && &target == static_cast<const Crypt*>(session_->message_file()) &&
         selector_ == kStreamSelector;
}

std::uint32_t Seg::CopyStreamTo(Crypt& target, bool scrambled) {
  if (CurrentField() == 0 || stream_ == nullptr) return 0;
  position_ = 0;  // the whole stream, whatever was read of it before
  ProgressNotifier notice(session_, ProgressKind::kCopyStreamToFile, nullptr, static_cast<std::int32_t>(length_));
  // `scrambled` decides how the bytes are read, `plain` how they are written. The two part ways
  // for a content stream going into the message file: read scrambled, then written with the plain
  // Write.
  const bool plain = CopiesPlainly(target) || !scrambled;
  std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[kCopyChunk]);
  std::uint32_t copied = 0;
  // Without memory for the chunk, or after a failed step, the loop ends early and the caller sees
  // it by comparing the result with the entry's length. The target is written wherever it stands;
  // it is not positioned here.
  while (chunk && position_ < length_) {
    const std::uint32_t wanted = std::min(kCopyChunk, length_ - position_);
    if (ReadStream(wanted, chunk.get(), scrambled) != wanted) break;
    const std::uint32_t put = plain ? target.Write(chunk.get(), wanted) : target.WriteScrambled(wanted, chunk.get());
    if (put != wanted) break;
    copied += wanted;
    notice.Step(static_cast<std::int32_t>(wanted));
  }
  CloseStream();
  return copied;
}

// Searches just the entries this list shows. A hit becomes the current entry; without one the
// current entry stays.
std::uint32_t Seg::FindSubStream(std::uint16_t sub_stream) {
  for (std::uint32_t id = 1;; ++id) {
    const std::uint32_t offset = EntryOffset(id);
    if (offset == 0) return 0;
    if (StreamEntry(record_->MutableFieldData(offset) - 2).sub_stream() == sub_stream) {
      current_ = id;
      return offset;
    }
  }
}

std::uint32_t Seg::MakeEntry() {
  // An entry belongs to an item: a list over a whole message cannot say
  // which, and an item index of -1 would name none.
  if (bound_item_ == 0 || bound_item_ > 0xFFFF) return 0;
  MsgRecordHeader h = record_->header();
  // Counted entries sit one behind the other from the first field on, so the count alone gives the
  // place of the next.
  const std::uint32_t at = kFirstField + kEntryFieldSize * h.entry_count;
  // The new entry goes behind the counted ones: they must be there, and the
  // place must be where a field begins.
  if (h.entry_count != 0 && record_->EntryAt(h.entry_count - 1u) == nullptr) return 0;
  if (at != record_->LoadedLength() && !record_->IsField(at)) return 0;
  if (!record_->InsertField(at, FieldCodeOfType(field_type::kStreamEntry), kEntryDataLength)) return 0;
  // Read again after the insertion, so that what it changed in the header is kept. The stream
  // number only grows and Delete does not lower it, so a new entry cannot pick up the scratch file
  // of an older one.
  h = record_->header();
  ++h.entry_count;
  ++h.stream_number;
  record_->set_header(h);
  StreamEntry entry(record_->MutableFieldData(at) - 2);
  entry.set_stream_number(h.stream_number);
  entry.set_item_index(static_cast<std::uint16_t>(bound_item_ - 1));
  restart_ = true;
  Count();
  // The new entry is the last of the bound item's: entries keep the order
  // in which they were made.
  current_ = head_link_;
  return EntryOffset(current_) == at ? at : 0;
}

std::int16_t Seg::Add(EngineObject* source, std::uint32_t value, const String*) {
  if (!record_ || record_->IsStored() || record_->LoadedLength() == 0) return err::kFailure;
  auto* from = dynamic_cast<Seg*>(source);
  if (source != nullptr && (from == nullptr || from->CurrentEntryField() == nullptr)) return err::kFailure;
  std::uint32_t offset = 0;
  // Without a source the entry of the sub-stream is emptied and reused;
  // every stream copied from a source gets an entry of its own, so that an
  // item's second stream does not overwrite its first.
  if (from == nullptr) offset = FindSubStream(static_cast<std::uint16_t>(value));
  if (offset == 0) {
    offset = MakeEntry();
  } else if (from == nullptr) {
    StreamEntry(record_->MutableFieldData(offset) - 2).set_length(0);
  }
  if (offset == 0) return err::kFailure;
  StreamEntry entry(record_->MutableFieldData(offset) - 2);
  if (from == nullptr) {
    entry.set_sub_stream(static_cast<std::uint16_t>(value));
    // A reused entry may have pointed into a stored message; position 0 moves it to a scratch
    // file, so new writes cannot touch the shared bytes.
    entry.set_position(0);
    CloseStream();
    TempStreamFiles* files = record_->StreamFiles();
    if (files == nullptr || files->Create(entry.stream_number()) == nullptr) return 1;  // entry made, no stream
    return err::kOk;
  }
  return TakeSourceStream(*from, offset);
}

std::int16_t Seg::TakeSourceStream(Seg& source, std::uint32_t target_offset) {
  // Fetched after MakeEntry, because inserting a field shifts those behind it when both lists
  // stand on the same record.
  const StreamEntry from(source.CurrentEntryField());
  const std::uint32_t length = from.length();
  const std::uint32_t position = from.position();
  {
    StreamEntry entry(record_->MutableFieldData(target_offset) - 2);
    entry.set_item_type(from.item_type());
    entry.set_class_word(from.class_word());
    entry.set_sub_stream(from.sub_stream());
    entry.set_length(length);
    // Stays 0 until the reference is held. If sharing fails, the entry is then already right for
    // the scratch copy below.
    entry.set_position(0);
  }
  CloseStream();
  std::shared_ptr<HeadBuf> source_record = source.GetRecord();
  // A stream of a stored message is shared, not copied: the record keeps a
  // reference to that message until it is released.
  if (source_record && source_record->InMessageFile() && source_record->IsStored() && position != 0 &&
      source_record->Load() != 0) {
    MsgRefQ* references = record_->MessageReferences();
    if (references != nullptr && references->AddRecord(*source_record) == err::kOk) {
      StreamEntry entry(record_->MutableFieldData(target_offset) - 2);
      // Position 200 in a message stored at 4000 becomes 4200, a place in the database that
      // OpenStream can use without knowing the source.
      entry.set_position(position + static_cast<std::uint32_t>(source_record->position()));
      return err::kOk;
    }
  }
  TempStreamFiles* files = record_->StreamFiles();
  Crypt* copy = files != nullptr
                    ? files->Create(StreamEntry(record_->MutableFieldData(target_offset) - 2).stream_number())
                    : nullptr;
  if (copy == nullptr) return 1;
  if (source.CopyStreamTo(*copy, false) != length) return err::kFailure;
  return err::kOk;
}

std::int16_t Seg::Delete() {
  if (!record_ || head_link_ == 0 || record_->IsStored()) return err::kFailure;
  const std::uint32_t offset = EntryOffset(current_);
  if (offset == 0) return err::kFailure;
  const StreamEntry entry(record_->MutableFieldData(offset) - 2);
  // These values are taken out before DeleteField, which removes the bytes they are read from.
  const std::uint16_t stream_number = entry.stream_number();
  const bool in_scratch_file = entry.position() == 0;
  const bool counted = record_->FieldType(offset) == field_type::kStreamEntry;
  if (!record_->DeleteField(offset)) return err::kFailure;
  // The header counts stream entries only. MakeEntry computes the next place from that count, so
  // it must drop with each of them.
  if (counted) {
    MsgRecordHeader h = record_->header();
    if (h.entry_count > 0) --h.entry_count;
    record_->set_header(h);
  }
  // Closed before the scratch file is removed, because stream_ may still point at it.
  CloseStream();
  if (in_scratch_file) {
    if (TempStreamFiles* files = record_->StreamFiles()) files->Remove(stream_number);
  }
  const std::uint32_t old_id = current_;
  restart_ = true;
  Count();
  // Otherwise the id stays and now names the entry that followed the deleted one. After deleting
  // the last entry there is no such one, and nothing is current.
  if (old_id > head_link_) current_ = 0;
  return err::kOk;
}

}  // namespace po
