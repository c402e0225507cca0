/*
 * Walks the attached-message entries of a record and makes each one readable, either as a byte
 * stream or as a record of its own. The entry's position decides the path: zero leads to the
 * carrier's source record, and another value goes through DataPlace, which turns it into an offset
 * in the message database and checks its bounds. Counting and reading come from Seg, whose
 * CurrentField calls back into OpenStream here. Add and Delete work on a record that is loaded and
 * not stored, and both close the open stream and recount before they choose the new current entry.
 */
#include "messages/items/for_seg.h"

#include "engine/base/attribute_buffer.h"
#include "engine/files/msg_pt.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "messages/record/stream_entry.h"

namespace po {
namespace {

constexpr std::uint32_t kFirstField = 32;
constexpr AttributeCode kFlagWord = 0x00080000;
// Content-stream and attached-message entries together.
constexpr std::uint32_t kAnyEntry = 0x10080040;

}  // namespace

ForSeg::ForSeg(EngineObject* parent, std::uint32_t selector) : Seg(parent, selector) { TakeAttachedKind(); }

ForSeg::ForSeg(Session* session) : Seg(session) { TakeAttachedKind(); }

ForSeg::ForSeg(Session* session, std::shared_ptr<HeadBuf> record) : Seg(session, std::move(record)) {
  TakeAttachedKind();
}

// The Seg constructor has already run with the content-stream selector and perhaps a binding to
// one item. Both are replaced here and the list is counted again; a binding of 0 takes in the
// entries of the whole message.
void ForSeg::TakeAttachedKind() {
  kind_ = kind::kAttachedMessages;
  selector_ = kAttachedSelector;
  bound_item_ = 0;
  CloseStream();
  CountAndStart();
}

// With a carrier stored at 5000 and a body from 120 to 900, position 300 and length 200 give 5300,
// while length 700 is refused because 1000 lies past 900. The sums are made in 64 bits, so a huge
// length cannot wrap round and pass.
bool ForSeg::DataPlace(std::uint32_t position, std::uint32_t length, std::uint32_t* at) {
  if (record_->IsStored()) {
    std::int32_t carrier = -1;
    std::uint32_t body_start = 0;
    std::uint32_t body_end = 0;
    if (!StoredRecordExtent(&carrier, &body_start, &body_end) || position < body_start ||
        std::uint64_t{position} + length > body_end) {
      return false;
    }
    *at = static_cast<std::uint32_t>(carrier) + position;
    return true;
  }
  // The position is already a file offset here, so the length of the file is the bound.
  MsgPT* records = record_->file();
  if (records == nullptr || std::uint64_t{position} + length > records->Length()) return false;
  *at = position;
  return true;
}

void ForSeg::OpenStream(std::uint32_t offset) {
  CloseStream();
  stream_error_ = err::kOk;
  // StreamEntry works from the start of the field, two bytes before its data, hence the step back
  // by 2.
  const StreamEntry entry(record_->MutableFieldData(offset) - 2);
  std::uint32_t at = 0;
  // An entry still standing for the source record has no data yet.
  if (entry.position() == 0) {
    stream_error_ = err::kNoContent;
    return;
  }
  if (!DataPlace(entry.position(), entry.length(), &at)) {
    stream_error_ = err::kUnknownSegment;
    return;
  }
  // DataPlace has done the bounds check, so the limit handed over is just the entry's own end.
  // Setting open_id_ keeps CurrentField from reopening the stream on every access.
  if (OpenStored(at, entry.length(), std::uint64_t{at} + entry.length())) {
    open_id_ = current_;
  } else {
    CloseStream();
    stream_error_ = err::kNoContent;
  }
}

void* ForSeg::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (code == kFlagWord) {
    std::uint8_t* field = CurrentEntryField();
    if (field == nullptr) return nullptr;
    return AnswerWord(buffer, size, StreamEntry(field).sub_stream());
  }
  return Seg::GetAttribute(code, buffer, size);
}

std::int16_t ForSeg::Add(EngineObject* source, std::uint32_t, const String*) {
  if (!record_ || record_->IsStored() || record_->LoadedLength() == 0) return err::kFailure;
  auto* from = dynamic_cast<ForSeg*>(source);
  if (source != nullptr && (from == nullptr || from->CurrentEntryField() == nullptr)) return err::kFailure;
  if (Count() >= kMaxAttached) return err::kFull;
  std::uint32_t words[4] = {};  // item type, class word, flag word, length
  std::uint32_t place = 0;
  // A source entry at position 300 in a carrier stored at 5000 is noted as 5300, since the new
  // record cannot count from that carrier. Load comes before the carrier's position is used.
  // Without a source the position stays 0, which makes the entry stand for the source record.
  if (from != nullptr) {
    const StreamEntry entry(from->CurrentEntryField());
    std::shared_ptr<HeadBuf> carrier = from->record_;
    // Its position counts from its own carrier's start, which is stored.
    if (entry.position() == 0 || !carrier || !carrier->IsStored() || carrier->Load() == 0) return err::kFailure;
    words[0] = entry.item_type();
    words[1] = entry.class_word();
    words[2] = entry.sub_stream();
    words[3] = entry.length();
    place = entry.position() + static_cast<std::uint32_t>(carrier->position());
  }
  // FindField moves `search` on past each hit, so `at` ends up behind the last entry, or at the
  // first field when there is none.
  std::uint32_t at = kFirstField;
  std::uint32_t search = kFirstField;
  while (const std::uint32_t found = record_->FindField(kAnyEntry, &search)) at = record_->NextField(found);
  if (!record_->InsertField(at, FieldCodeOfType(field_type::kAttachedEntry), kEntryDataLength)) {
    return err::kFailure;
  }
  StreamEntry entry(record_->MutableFieldData(at) - 2);
  entry.set_item_type(static_cast<std::uint16_t>(words[0]));
  entry.set_class_word(static_cast<std::uint16_t>(words[1]));
  entry.set_sub_stream(static_cast<std::uint16_t>(words[2]));
  entry.set_length(words[3]);
  entry.set_position(place);
  CloseStream();
  restart_ = true;
  // Count refreshes head_link_, and the new entry, placed behind the others, is the last one
  // counted.
  Count();
  current_ = head_link_;
  return err::kOk;
}

// Unlike Seg::Delete this leaves the header's entry count and the scratch files alone, because
// attached entries use neither.
std::int16_t ForSeg::Delete() {
  if (!record_ || head_link_ == 0 || record_->IsStored()) return err::kFailure;
  const std::uint32_t offset = EntryOffset(current_);
  if (offset == 0 || !record_->DeleteField(offset)) return err::kFailure;
  CloseStream();
  restart_ = true;
  Count();
  current_ = FirstId();
  return err::kOk;
}

std::shared_ptr<HeadBuf> ForSeg::GetRecord() {
  const std::uint32_t offset = EntryOffset(current_);
  if (offset == 0) return nullptr;
  const StreamEntry entry(record_->MutableFieldData(offset) - 2);
  const std::shared_ptr<HeadBuf>& source = record_->source_record();
  if (entry.position() == 0) return source;  // null when there is none
  std::uint32_t at = 0;
  if (!DataPlace(entry.position(), entry.length(), &at) || at > 0x7FFFFFFFu) return nullptr;
  // Bound to no slot: an embedded record has no stored count of its own,
  // and a failed load must never fall back on the carrier's position.
  auto embedded = std::make_shared<HeadBuf>(session_, 0, 0, record_->file(), static_cast<std::int32_t>(at));
  if (embedded->Load() == 0) return nullptr;
  // The header comes from stored data, so its kind and length are checked against the entry before
  // the record is handed out.
  const MsgRecordHeader h = embedded->header();
  if (h.kind != kAttachedRecordKind || h.LoadedPartLength() > entry.length() || embedded->LoadedLength() == 0) {
    return nullptr;
  }
  return embedded;
}

// The record is written through its own file, so another target is refused. The kind is changed
// just for the write and put back whether or not it succeeded, since the caller goes on using the
// same record object.
std::uint32_t ForSeg::WriteSourceRecord(HeadBuf& source, Crypt& target) {
  if (&target != static_cast<Crypt*>(source.file()) || !source.LoadAll()) return 0;
  const MsgRecordHeader original = source.header();
  MsgRecordHeader embedded = original;
  embedded.kind = kAttachedRecordKind;
  source.set_header(embedded);
  const bool written = source.Write() && source.WriteTrailing(false) == 0;
  source.set_header(original);
  return written ? source.LoadedLength() : 0;
}

std::uint32_t ForSeg::CopyStreamTo(Crypt& target, bool scrambled) {
  std::uint8_t* field = CurrentEntryField();
  if (field == nullptr) return 0;
  if (StreamEntry(field).position() != 0) return Seg::CopyStreamTo(target, scrambled);
  // The source record itself. One that is already an embedded record (a
  // message attached to another) is written as it is.
  const std::shared_ptr<HeadBuf> source = record_->source_record();
  return source ? WriteSourceRecord(*source, target) : 0;
}

}  // namespace po
