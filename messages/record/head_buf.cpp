/*
 * Keeps a mail record's fields as a packed run behind the fixed header, each a type byte, a length
 * byte and data, and finds, edits, answers and writes them. Two lengths steer it: loaded_extent_
 * counts the bytes really in the buffer, loaded_length_ what the leading and trailing parts need
 * together, and a gap between them means the trailing part is still on disk. Searches close that
 * gap on demand, while changes and writes close it first. Offsets handed out hold only until the
 * next insert or delete, and address_mark_ ties an appended recipient to the route or alias that
 * follows it.
 */
#include "messages/record/head_buf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/attribute_buffer.h"
#include "engine/base/byte_order.h"
#include "engine/directory/directory_entry.h"
#include "engine/directory/directory_name.h"
#include "engine/files/msg_pt.h"
#include "engine/session/session.h"
#include "messages/record/field_code.h"

namespace po {
namespace {

// No field can start below this offset, which is why 0 is free to mean "no field".
constexpr std::uint32_t kFirstField = MsgRecordHeader::kSize;
constexpr std::uint32_t kMaxFieldData = 127;
// With its type and length bytes an entry takes 20 bytes, the stride EntryAt counts with.
constexpr std::uint32_t kEntryDataLength = 18;
constexpr std::uint32_t kClientStampLength = 12;

// Codes whose fields only the leading part holds: a search for them never
// needs the trailing part.
bool IsLeadingOnlyCode(std::uint32_t code) {
  return code == field_code::kItemTitle || code == field_code::kItemTitleText || code == field_code::kPriority ||
         code == field_code::kFlags || code == field_code::kReceiptWanted;
}

// Recipient fields whose append leaves the address mark.
bool IsMarkedAddressCode(std::uint32_t code) {
  // Only the low 27 bits are compared, so codes that differ in the top five bits alone are treated
  // alike.
  const std::uint32_t low = code & 0x07FFFFFFu;
  return low == field_code::kTo || low == field_code::kToCopy || low == field_code::kCc ||
         low == field_code::kCcCopy || low == field_code::kBcc || low == field_code::kBccCopy;
}

bool IsRouteOrAliasCode(std::uint32_t code) {
  const std::uint32_t low = code & 0x07FFFFFFu;
  return low == field_code::kRoute || low == field_code::kAlias;
}

}  // namespace

HeadBuf::HeadBuf(Session* session, std::uint32_t slot, std::uint32_t expected_sequence, MsgPT* file,
                 std::int32_t position)
    : HeadStrm(session, slot, expected_sequence, file, position) {
  // A new record has just its header, and equal lengths tell the other methods that nothing is
  // left to read.
  if (!IsStored()) loaded_extent_ = loaded_length_ = kFirstField;
}

// The source is not const because copying may load it, which also hides blind recipients there
// before the bytes are taken. If it cannot be loaded or room cannot be had, the copy stays a new
// record with no fields. The reader, scratch files, source record and address mark are not carried
// over.
HeadBuf::HeadBuf(HeadBuf& source) : HeadStrm(source.session(), 0, 0) {
  loaded_extent_ = loaded_length_ = kFirstField;
  const std::int32_t position = source.Load() != 0 ? source.position() : -1;
  if (!source.LoadAll() || !Reserve(source.loaded_length_)) return;
  std::memcpy(buffer_.get(), source.buffer_.get(), source.loaded_length_);
  loaded_extent_ = source.loaded_extent_;
  loaded_length_ = source.loaded_length_;
  position_ = position;
}

// Zero lengths make the next access load again; the reader, scratch files and source record are
// left alone by this override.
void HeadBuf::Rebind(std::uint32_t slot, std::uint32_t expected_sequence, std::int32_t position) {
  loaded_extent_ = loaded_length_ = 0;
  address_mark_ = 0;
  HeadStrm::Rebind(slot, expected_sequence, position);
}

void HeadBuf::InitNew() {
  HeadStrm::InitNew();
  // Without room for a header the length stays 0, which every search and change takes as a
  // refusal.
  loaded_extent_ = loaded_length_ = capacity_ >= kFirstField ? kFirstField : 0;
  address_mark_ = 0;
}

TempStreamFiles* HeadBuf::StreamFiles() {
  // A failed allocation yields null rather than an exception, and the next call tries again.
  if (!stream_files_) stream_files_.reset(new (std::nothrow) TempStreamFiles(session_));
  return stream_files_.get();
}

std::uint32_t HeadBuf::LoadedLength() {
  // A failed load leaves the length at 0, so each later call on a stored record tries the load
  // anew.
  if (IsStored() && loaded_length_ == 0 && !LoadLeading()) return 0;
  return loaded_length_;
}

bool HeadBuf::LoadAll() {
  if (LoadedLength() == 0) return false;
  return loaded_extent_ == loaded_length_ || LoadTrailing();
}

// Inserts and deletes shift everything up to loaded_length_ and then set both lengths equal. With
// the trailing part still on disk that would pass off unread bytes as fields.
bool HeadBuf::ReadyForChange() { return LoadAll(); }

bool HeadBuf::LoadLeading() {
  if (Load() == 0) return false;
  const MsgRecordHeader h = header();
  if (!h.LoadedPartFits()) return false;
  const auto leading_end = std::uint32_t{h.header_part_length};
  const auto loaded = static_cast<std::uint32_t>(h.LoadedPartLength());
  // Room for both parts is reserved at once, so reading the trailing part later needs no more.
  // With a leading part of 200 bytes and a trailing part of 60, 260 bytes are reserved and bytes
  // 32 to 199 read; the extent becomes 200 and the length 260.
  if (!Reserve(loaded) || !ReadUnit(kFirstField, kFirstField, leading_end - kFirstField)) return false;
  bool composed = false;
  if (!FieldsEndAt(leading_end, true, &composed)) return false;
  // The lengths are set only after the field walk has passed, so a malformed leading part still
  // counts as not loaded.
  loaded_extent_ = leading_end;
  loaded_length_ = loaded;
  // A record composed by this engine names its author in the leading part,
  // so a listing can do without the trailing part.
  if (!composed) LoadTrailing();
  // A trailing part that could not be read does not fail this load: the leading fields stay
  // usable, and the gap between the lengths makes later callers try again.
  return true;
}

bool HeadBuf::LoadTrailing() {
  if (Load() == 0) return false;
  const MsgRecordHeader h = header();
  const std::uint32_t trailing = h.total_length - h.trailing_offset;
  // An attached record keeps its trailing part right behind its leading part.
  const std::uint32_t from = h.kind == kStoredRecordKind ? h.trailing_offset : h.header_part_length;
  // The header must still agree with the lengths LoadLeading recorded, which keeps the read inside
  // the room reserved then.
  if (loaded_extent_ + trailing != loaded_length_ || !ReadUnit(from, loaded_extent_, trailing)) return false;
  if (!FieldsEndAt(loaded_length_, false, nullptr)) return false;
  // The extent has to grow before blind recipients are hidden, because that walk and the lookups
  // it uses stop at loaded_extent_.
  loaded_extent_ = loaded_length_;
  HideBlindRecipients();
  return true;
}

bool HeadBuf::FieldsEndAt(std::uint32_t end, bool check_entries, bool* composed_author) const {
  if (end > capacity_) return false;
  const MsgRecordHeader h = header();
  std::uint32_t at = kFirstField;
  while (at < end) {
    // The first test keeps the length byte itself inside the part before NextField reads it. With
    // an end of 40, a field at 32 may hold 6 data bytes; with 7 it would reach 41 and the walk
    // fails.
    if (at + 2 > end || NextField(at) > end) return false;
    const std::uint8_t type = FieldType(at);
    if (type == field_type::kComposedAuthor && composed_author != nullptr) *composed_author = true;
    if (check_entries && (type == field_type::kStreamEntry || type == field_type::kAttachedEntry) &&
        !EntryInsideBody(at, h)) {
      return false;
    }
    at = NextField(at);
  }
  // The loop cannot step past the end, so this is false only for an end below the first field.
  return at == end;
}

bool HeadBuf::EntryInsideBody(std::uint32_t offset, const MsgRecordHeader& h) const {
  if (FieldLength(offset) != kEntryDataLength) return false;
  // An attached record's entries name bytes of the record that carries it.
  if (h.kind != kStoredRecordKind) return true;
  // These offsets count from the type byte, so the length lies at data byte 10 and the position at
  // data byte 14.
  const std::uint32_t length = LoadLe32(buffer_.get() + offset + 12);
  const std::uint32_t data = LoadLe32(buffer_.get() + offset + 16);
  // An entry without data names no bytes, so its position is not checked.
  if (length == 0) return true;
  // The sum is taken in 64 bits so that a huge length cannot wrap around. With a body from 200 to
  // 1000, position 900 and length 100 pass, while length 101 fails.
  return data >= h.header_part_length && std::uint64_t{data} + length <= h.trailing_offset;
}

RecordReader HeadBuf::Reader() const {
  // A reader set by the caller wins over the session. With neither, the name is empty and matches
  // nobody, so every blind recipient gets hidden.
  if (reader_) return *reader_;
  RecordReader reader;
  if (session_ == nullptr) return reader;
  reader.display_name = session_->GetUserDisplayName();
  reader.post_office = (session_->entry_flags() & entry_flag::kPostOffice) != 0;
  return reader;
}

// Works in two passes, since the fate of a blind recipient can depend on an author or visible
// recipient that comes later. Only type bytes change, so field sizes and offsets stay valid during
// the walk.
void HeadBuf::HideBlindRecipients() {
  const RecordReader reader = Reader();
  auto names_reader = [&](std::uint32_t at) {
    return !reader.display_name.empty() && EqualNoCase(FieldText(at), reader.display_name);
  };
  bool holds_visible_recipient = false;
  for (std::uint32_t at = kFirstField; at < loaded_extent_; at = NextField(at)) {
    const std::uint8_t type = FieldType(at);
    if (type == field_type::kAuthor && names_reader(at)) return;  // the author sees every recipient
    holds_visible_recipient |= type == field_type::kTo || type == field_type::kToCopy ||
                               type == field_type::kCc || type == field_type::kCcCopy;
  }
  for (std::uint32_t at = kFirstField; at < loaded_extent_; at = NextField(at)) {
    const std::uint8_t type = FieldType(at);
    if (type != field_type::kBcc && type != field_type::kBccCopy) continue;
    if (reader.post_office) {
      // A post office sees the blind recipients it carries on.
      const std::uint32_t route = FindAfterGroup(at, field_type::kRoute, true);
      // The blind recipient stays only if a route in its own group names this post office; the
      // copy variant is hidden from a post office in any case.
      const bool carried = type == field_type::kBcc && route != 0 && names_reader(route);
      if (!carried) SetFieldType(at, field_type::kHiddenBcc);
    } else if (names_reader(at)) {
      // A reader who was addressed blind keeps the blind type if anyone is openly addressed.
      // Otherwise the field turns into a plain To or its copy variant.
      if (!holds_visible_recipient) {
        SetFieldType(at, type == field_type::kBcc ? field_type::kTo : field_type::kToCopy);
      }
    } else {
      SetFieldType(at, field_type::kHiddenBcc);
    }
  }
}

std::uint32_t HeadBuf::FindField(std::uint32_t code, std::uint32_t* position) {
  if (LoadedLength() == 0) return 0;
  // A cursor that starts at 0 begins at the first field, so callers can loop over all matches by
  // passing the same variable again.
  std::uint32_t at = position != nullptr && *position >= kFirstField ? *position : kFirstField;
  for (;;) {
    if (at >= loaded_extent_) {
      // The trailing part is fetched only when the walk stands exactly at the extent; a cursor
      // beyond it is not known to be a field start. After the load the loop goes on at the same
      // offset, now inside the extent.
      if (loaded_extent_ == loaded_length_ || IsLeadingOnlyCode(code) || at != loaded_extent_ || !LoadTrailing()) {
        return 0;
      }
      continue;
    }
    if (at + 2 > loaded_extent_ || NextField(at) > loaded_extent_) return 0;
    const std::uint32_t next = NextField(at);
    // The cursor moves before the match is tested, so the next call resumes behind the field
    // returned.
    if (position != nullptr) *position = next;
    if (CodeSelectsType(code, FieldType(at))) return at;
    at = next;
  }
}

bool HeadBuf::FieldData(std::uint32_t code, const void* value, std::uint8_t* data, std::uint32_t* length) {
  // The zeros serve as the data when value is null, and as the end of a text copied without its
  // zero byte. The caller's array must hold all 127 bytes.
  std::memset(data, 0, kMaxFieldData);
  switch (code) {
    case field_code::kReceiptWanted:
      *length = 0;
      return true;
    case field_code::kPriority: {
      std::uint16_t number = 0;
      if (value != nullptr) std::memcpy(&number, value, sizeof number);
      data[0] = static_cast<std::uint8_t>(number & 0xFF);
      *length = 1;
      return true;
    }
    case field_code::kFlags:
    case field_code::kClientStamp:
      *length = code == field_code::kFlags ? 2 : kClientStampLength;
      if (value != nullptr) std::memcpy(data, value, *length);
      return true;
    default:
      break;
  }
  const char* text = static_cast<const char*>(value);
  // The scan stops after 127 bytes even if no zero was met. A text of 126 characters still fits
  // with its zero; one of 127 is refused.
  const std::size_t n = text != nullptr ? strnlen(text, kMaxFieldData) : 0;
  if (n >= kMaxFieldData) return false;  // the data with its zero must fit 127 bytes
  if (n == 0) {
    // An empty subject keeps its zero byte; other empty texts have no data.
    *length = code == field_code::kSubjectText ? 1 : 0;
    return true;
  }
  std::memcpy(data, text, n);
  *length = static_cast<std::uint32_t>(n + 1);
  return true;
}

// Expects the whole loaded part in memory. Only the range of the offset is checked, so the caller
// must pass a field start, or loaded_length_ to append.
bool HeadBuf::PlaceField(std::uint32_t offset, std::uint32_t code, const std::uint8_t* data,
                         std::uint32_t length) {
  if (offset < kFirstField || offset > loaded_length_ || length > kMaxFieldData) return false;
  const std::uint32_t grown = loaded_length_ + length + 2;
  if (grown >= kLoadLimit) return false;
  // When the buffer cannot grow, the lengths drop to 0 so that nothing walks it as a loaded
  // record.
  if (!Reserve(grown)) {
    loaded_extent_ = loaded_length_ = 0;
    return false;
  }
  // The address is taken after Reserve, which may have moved the buffer.
  std::uint8_t* at = buffer_.get() + offset;
  // The ranges overlap, hence memmove. A field with 3 data bytes put at 50 moves the old bytes
  // from 50 on to 55.
  std::memmove(at + length + 2, at, loaded_length_ - offset);
  at[0] = TypeOfCode(code);
  at[1] = static_cast<std::uint8_t>(length);
  if (data != nullptr) {
    std::memcpy(at + 2, data, length);
  } else {
    std::memset(at + 2, 0, length);
  }
  loaded_length_ = loaded_extent_ = grown;
  return true;
}

bool HeadBuf::AppendField(std::uint32_t code, const void* value) {
  std::uint8_t data[kMaxFieldData];
  std::uint32_t length = 0;
  const bool ready = ReadyForChange();
  // Read after ReadyForChange, which may load the record and so change the length.
  const std::uint32_t offset = loaded_length_;
  if (ready && FieldData(code, value, data, &length) && PlaceField(offset, code, data, length)) {
    // The mark survives a route or alias that fits, so a recipient, its route and a failing alias
    // are all taken back together.
    if (IsMarkedAddressCode(code)) {
      address_mark_ = offset;
    } else if (!IsRouteOrAliasCode(code)) {
      address_mark_ = 0;  // the mark names the address being appended, no earlier one
    }
    return true;
  }
  // If a recipient was appended at 100 and its route is refused, the length returns to 100. After
  // a failed Reserve the length is 0, and the last test then keeps the roll-back from raising it
  // again.
  if (ready && IsRouteOrAliasCode(code) && address_mark_ != 0 && address_mark_ < loaded_length_) {
    // Take the half-appended address back with its name field.
    loaded_length_ = loaded_extent_ = address_mark_;
    address_mark_ = 0;
  }
  return false;
}

bool HeadBuf::InsertField(std::uint32_t offset, std::uint32_t code, std::uint32_t data_length) {
  if (!ReadyForChange() || !PlaceField(offset, code, nullptr, data_length)) return false;
  // The insert may have shifted the recipient the mark pointed to, so the mark is dropped.
  address_mark_ = 0;
  return true;
}

bool HeadBuf::InsertValue(std::uint32_t offset, std::uint32_t code, const void* value) {
  std::uint8_t data[kMaxFieldData];
  std::uint32_t length = 0;
  if (!ReadyForChange() || !FieldData(code, value, data, &length) || !PlaceField(offset, code, data, length)) {
    return false;
  }
  address_mark_ = 0;
  return true;
}

bool HeadBuf::DeleteField(std::uint32_t offset) {
  if (!ReadyForChange() || !IsField(offset)) return false;
  const std::uint32_t size = NextField(offset) - offset;
  std::uint8_t* at = buffer_.get() + offset;
  // Closes the gap by moving the fields behind down; offsets beyond this field that callers still
  // hold are then too high by its size.
  std::memmove(at, at + size, loaded_length_ - offset - size);
  loaded_length_ -= size;
  loaded_extent_ = loaded_length_;
  address_mark_ = 0;
  return true;
}

void HeadBuf::DeleteAll(std::uint32_t code) {
  if (!ReadyForChange()) return;
  std::uint32_t at = kFirstField;
  while (at < loaded_length_) {
    // After a delete the next field slides to the same offset, so the position advances only past
    // fields that are kept. Neighbouring matches are therefore both removed.
    if (CodeSelectsType(code, FieldType(at))) {
      if (!DeleteField(at)) return;
    } else {
      at = NextField(at);
    }
  }
}

const std::uint8_t* HeadBuf::EntryAt(std::uint32_t n) {
  if (LoadedLength() == 0 || n >= header().entry_count) return nullptr;
  // Entries are expected one after another from the first field: entry 2 lies at 32 + 2 * 20 = 72.
  // The 64-bit product keeps a large n from wrapping to a valid offset.
  const std::uint64_t at = kFirstField + std::uint64_t{20} * n;
  if (at + 20 > loaded_extent_) return nullptr;
  const auto offset = static_cast<std::uint32_t>(at);
  // The header's count alone is not relied on: a field must start here and be a stream entry. The
  // pointer returned goes straight into the buffer, so it must not outlive a change to the record.
  if (!IsField(offset) || FieldType(offset) != field_type::kStreamEntry) return nullptr;
  return buffer_.get() + offset;
}

// Nothing in the bytes marks a field start, so the only proof is a walk from the first field that
// lands on the offset. Stepping past it means the offset lies inside another field.
bool HeadBuf::IsField(std::uint32_t offset) const {
  if (offset < kFirstField || offset >= loaded_extent_) return false;
  for (std::uint32_t at = kFirstField; at < loaded_extent_; at = NextField(at)) {
    if (at + 2 > loaded_extent_ || NextField(at) > loaded_extent_) return false;
    if (at == offset) return true;
    if (at > offset) return false;
  }
  return false;
}

std::string HeadBuf::FieldText(std::uint32_t offset) const {
  const auto* data = reinterpret_cast<const char*>(FieldData(offset));
  return std::string(data, strnlen(data, FieldLength(offset)));
}

// A recipient's group is the run of routes, and aliases if allowed, right behind it. The first
// field of another type ends the search, so a route of the next recipient is never returned.
// Without include_alias, an alias standing before the route ends it too.
std::uint32_t HeadBuf::FindAfterGroup(std::uint32_t offset, std::uint8_t wanted, bool include_alias) const {
  if (!IsField(offset)) return 0;
  for (std::uint32_t at = NextField(offset); at < loaded_extent_; at = NextField(at)) {
    const std::uint8_t type = FieldType(at);
    if (type == wanted) return at;
    if (type != field_type::kRoute && !(include_alias && type == field_type::kAlias)) return 0;
  }
  return 0;
}

void* HeadBuf::TextOf(std::uint32_t offset, void* buffer, std::size_t size) const {
  if (offset == 0) {
    if (buffer != nullptr && size > 0) static_cast<char*>(buffer)[0] = 0;
    return nullptr;
  }
  // The size passed is at least 1, even for a field without data.
  return AnswerText(buffer, size, FieldText(offset), std::max<std::size_t>(FieldLength(offset), 1));
}

void* HeadBuf::LengthOf(std::uint32_t offset, void* buffer, std::size_t size) const {
  if (offset == 0) {
    if (buffer != nullptr && size >= 2) std::memset(buffer, 0, 2);
    return nullptr;
  }
  // This is the stored data length, which counts the zero byte of a text: "abc" appended by
  // AppendField answers 4.
  return AnswerWord(buffer, size, FieldLength(offset));
}

void* HeadBuf::GetSpecial(std::uint32_t code, void* buffer, std::size_t size, std::uint32_t field_offset) {
  if (LoadedLength() == 0) return nullptr;
  // An offset that is not a field start becomes 0, which the helpers below answer as "no field".
  const std::uint32_t field = IsField(field_offset) ? field_offset : 0;
  switch (code) {
    case 0x40000006:
      return field != 0 ? AnswerLong(buffer, size, FieldCodeOfType(FieldType(field))) : nullptr;
    case field_code::kAuthorText: {
      // The composed author is preferred, and the plain author serves as the fallback.
      const std::uint32_t composed = FindField(field_code::kComposedAuthor);
      return TextOf(composed != 0 ? composed : FindField(field_code::kAuthor), buffer, size);
    }
    case field_code::kSubjectText:
      return TextOf(FindField(code), buffer, size);
    case field_code::kUndeliverable:
      return TextOf(FindField(code), buffer, size);
    case 0x20000006: {
      const std::uint32_t subject = FindField(field_code::kSubjectText);
      return AnswerWord(buffer, size, subject != 0 ? FieldLength(subject) : 0);
    }
    case 0x20000005:
      return LengthOf(FindField(field_code::kAuthor), buffer, size);
    case 0x10000003:
      return TextOf(field, buffer, size);
    case 0x20000002:
      return LengthOf(field, buffer, size);
    case field_code::kRoute:
      return TextOf(FindAfterGroup(field, field_type::kRoute, false), buffer, size);
    case 0x20000003:
      return LengthOf(FindAfterGroup(field, field_type::kRoute, false), buffer, size);
    case field_code::kAlias:
      return TextOf(FindAfterGroup(field, field_type::kAlias, true), buffer, size);
    case 0x20000004:
      return LengthOf(FindAfterGroup(field, field_type::kAlias, true), buffer, size);
    case field_code::kReceiptWanted:
    case field_code::kIsReceipt:
      return AnswerWord(buffer, size, FindField(code) != 0 ? 1 : 0);
    case field_code::kClientStamp: {
      // A missing stamp answers 12 zero bytes; a shorter one is filled up with zeros and a longer
      // one cut.
      std::uint8_t stamp[kClientStampLength] = {};
      const std::uint32_t at = FindField(code);
      if (at != 0) std::memcpy(stamp, FieldData(at), std::min<std::uint32_t>(FieldLength(at), sizeof stamp));
      return AnswerBytes(buffer, size, stamp, sizeof stamp);
    }
    case field_code::kPriority:
    case field_code::kFlags: {
      const std::uint32_t at = FindField(code);
      // The stored byte is read as signed and widened, so 0xFF answers 0xFFFF, not 0x00FF.
      const std::int16_t value = at != 0 && FieldLength(at) > 0 ? static_cast<std::int8_t>(FieldData(at)[0]) : 0;
      return AnswerWord(buffer, size, static_cast<std::uint16_t>(value));
    }
    case 0x40000003:
      return AnswerLong(buffer, size, header().date);
    case 0x40000004:
      return AnswerLong(buffer, size, header().time);
    default:
      return nullptr;
  }
}

// The caller must have set the header's leading length and the file position. Header and rest go
// out as separate units because LoadLeading reads the rest as a unit of its own.
bool HeadBuf::Write() {
  if (file_ == nullptr || !ReadyForChange()) return false;
  const std::uint32_t leading_end = header().header_part_length;
  if (leading_end < kFirstField || leading_end > loaded_length_) return false;
  if (file_->WriteScrambled(kFirstField, buffer_.get()) != kFirstField) return false;
  const std::uint32_t rest = leading_end - kFirstField;
  return rest == 0 || file_->WriteScrambled(rest, buffer_.get() + kFirstField) == rest;
}

// Writes where the file stands, so the entries' data must already have been written before it.
int HeadBuf::WriteTrailing(bool flush) {
  if (file_ == nullptr || !ReadyForChange()) return -1;
  const std::uint32_t leading_end = header().header_part_length;
  if (leading_end < kFirstField || leading_end > loaded_length_) return -1;
  const std::uint32_t trailing = loaded_length_ - leading_end;
  if (trailing != 0 && file_->WriteScrambled(trailing, buffer_.get() + leading_end) != trailing) return -1;
  if (flush) {
    const std::uint32_t held = file_->held();
    // Rounds up to whole blocks, which is what the padded flush has to report: with 512-byte
    // blocks, 700 bytes held give 1024, and 0 stays 0.
    const std::uint32_t padded = (held + MsgPT::kBlockSize - 1) / MsgPT::kBlockSize * MsgPT::kBlockSize;
    if (file_->FlushBufferPadded() != padded) return -1;
  }
  return 0;
}

}  // namespace po
