/*
 * Implements the directory cursor: current_ holds the position of one entry, and reads, searches
 * and moves work from it over the dirvault table. GetAttribute reads the entry anew through
 * CurrentEntry and passes ordinary codes to TextAttribute or NumberAttribute, while Find and Last
 * can move the cursor. Changes that go to the directory upkeep are let through only in the
 * post-office log-in state. The table may be absent, and the reading methods then answer with 0 or
 * nothing.
 */
#include "engine/directory/directory.h"

#include <array>
#include <cstring>

#include "engine/base/attribute_buffer.h"
#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/files/main_records.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/directory_name.h"
#include "engine/session/login_state.h"
#include "engine/directory/name_index.h"
#include "engine/lists/titled_messages.h"
#include "engine/files/page_table.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"
#include "engine/base/string.h"

namespace po {
namespace {

// The kind is part of a code, so one number can mean different things: Word(9) is a text size,
// Long(9) the user number.
constexpr AttributeCode Text(std::uint32_t n) { return MakeAttribute(kAttrText, n); }
constexpr AttributeCode Word(std::uint32_t n) { return MakeAttribute(kAttrWord, n); }
constexpr AttributeCode Long(std::uint32_t n) { return MakeAttribute(kAttrLong, n); }
constexpr AttributeCode kRawEntry = MakeAttribute(0, 2);
constexpr AttributeCode kRoutePostOffice = MakeAttribute(0, 0x8000);

// The attribute codes whose change is the directory upkeep's, reserved to
// the post-office log-in.
bool IsUpkeepCode(AttributeCode code) {
  switch (code) {
    case Word(19): case Word(10): case Text(3): case Text(4): case Text(5): case Text(6):
    case Text(35): case Text(36): case Text(39):
      return true;
    default:
      return false;
  }
}

}  // namespace

Dir::Dir(Session* session) : EngineObject(session), dirvault_(session->post_office_table()) {
  kind_ = kind::kDirectory;
  file_ = dirvault_;
  head_link_ = kDirectoryHeadLink;
  First();
}

// Status is set here only when the cursor has no entry; a missing table or an unreadable entry
// gives nullopt without setting it.
std::optional<DirectoryEntry> Dir::CurrentEntry() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return std::nullopt;
  }
  if (dirvault_ == nullptr) return std::nullopt;
  std::optional<DirectoryEntry> entry = ReadEntry(*dirvault_, current_);
  // A walk in name order meets the entries on pages in no order: the next
  // one's page is fetched while this one is read.
  if (entry && entry->next != prefetched_) {
    // Remembered so that reading several attributes of one entry asks for the next page once.
    prefetched_ = entry->next;
    dirvault_->Prefetch(entry->next);
  }
  return entry;
}

std::uint32_t Dir::PrevId() {
  std::optional<DirectoryEntry> entry = CurrentEntry();
  // The first entry's back link names the head link, not 0, so it is turned into the 0 that means
  // no entry.
  if (!entry || entry->previous == kDirectoryHeadLink) return 0;
  return entry->previous;
}

std::uint32_t Dir::NextId() {
  std::optional<DirectoryEntry> entry = CurrentEntry();
  return entry ? entry->next : 0;
}

std::uint32_t Dir::FirstId() { return dirvault_ != nullptr ? dirvault_->ReadLong(header::kFirstEntry) : 0; }

// Moves the cursor as well as answering. The tail pointer in the main record saves the walk; when
// it is 0 or cannot be read, the base class finds the end.
std::uint32_t Dir::Last() {
  if (dirvault_ == nullptr) return 0;
  std::uint8_t bytes[4];
  DBP record = dirvault_->ReadLong(header::kMainRecord);
  if (ReadRecord(*dirvault_, record + post_office_record::kLastEntry, sizeof bytes, bytes)) {
    DBP last = LoadLe32(bytes);
    if (last != 0) {
      current_ = last;
      return current_;
    }
  }
  // Without a tail pointer, the base walk (which ends a looping chain).
  return EngineObject::Last();
}

std::uint32_t Dir::Count() {
  if (dirvault_ == nullptr) return 0;
  // The header's word holds at most 65535, and the main record's long is added to it: 60000 in the
  // word and 10000 in the long give 70000. If the main record cannot be read, the word alone is
  // the answer.
  std::uint32_t count = dirvault_->ReadWord(header::kEntryCount);
  std::uint8_t bytes[4];
  DBP record = dirvault_->ReadLong(header::kMainRecord);
  if (ReadRecord(*dirvault_, record + post_office_record::kEntriesAbove, sizeof bytes, bytes)) {
    count += LoadLe32(bytes);
  }
  return count;
}

// A failed search passes 0, which is returned and leaves the cursor where it was.
std::uint32_t Dir::MakeCurrent(DBP entry) {
  if (entry != 0) current_ = entry;
  return entry;
}

void* Dir::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  std::optional<DirectoryEntry> entry = CurrentEntry();
  if (!entry) return nullptr;
  // Both special codes are compared whole before the switch, which looks at the kind alone and
  // would send them to the base class.
  if (code == kRawEntry) {
    std::array<std::uint8_t, DirectoryEntry::kSize> bytes;
    entry->Encode(bytes.data());
    return AnswerBytes(buffer, size, bytes.data(), bytes.size());
  }
  if (code == kRoutePostOffice) return AnswerLong(buffer, size, FindRoutePostOffice(*dirvault_, current_));
  switch (AttributeKind(code)) {
    case kAttrText: return TextAttribute(*entry, AttributeNumber(code), buffer, size);
    case kAttrWord:
    case kAttrLong: return NumberAttribute(*entry, code, buffer, size);
    default: return EngineObject::GetAttribute(code, buffer, size);
  }
}

void* Dir::TextAttribute(const DirectoryEntry& entry, std::uint32_t number, void* buffer, std::size_t size) {
  switch (number) {
    case 3:
    case 38: {
      std::optional<StoredName> name = ReadEntryName(*dirvault_, entry);
      if (!name) return nullptr;
      return AnswerText(buffer, size, number == 3 ? name->LastFirst() : name->FirstLast(), entry.name_length + 1u);
    }
    case 7: return AnswerText(buffer, size, DisplayName(entry));
    case 4: return AnswerText(buffer, size, ReadComment(*dirvault_, entry), entry.comment_length + 1u);
    case 5: return AnswerText(buffer, size, ShownAddress(*dirvault_, entry));
    case 6: return AnswerText(buffer, size, LinkedAddressText(entry));
    default: return EngineObject::GetAttribute(MakeAttribute(kAttrText, number), buffer, size);
  }
}

void* Dir::NumberAttribute(const DirectoryEntry& entry, AttributeCode code, void* buffer, std::size_t size) {
  switch (code) {
    // The sizes count the ending zero: 12 characters answer 13, and an entry without a linked
    // address answers 1.
    case Word(9): return AnswerWord(buffer, size, static_cast<std::uint16_t>(LinkedAddressText(entry).size() + 1));
    case Word(21): return AnswerWord(buffer, size, static_cast<std::uint16_t>(ShownAddress(*dirvault_, entry).size() + 1));
    case Word(2): {
      std::optional<StoredName> name = ReadEntryName(*dirvault_, entry);
      if (!name) return nullptr;
      return AnswerWord(buffer, size, static_cast<std::uint16_t>(name->TextBufferSize()));
    }
    case Word(1): return AnswerWord(buffer, size, entry.comment_length);
    case Word(10): return AnswerWord(buffer, size, entry.flags);
    case Word(19): return AnswerWord(buffer, size, static_cast<std::uint16_t>(LocationLetter(entry.flags)));
    case Long(9): return AnswerLong(buffer, size, static_cast<std::uint32_t>(entry.user_number));
    case Long(1): return AnswerLong(buffer, size, entry.login_date.Packed());
    case Long(2): return AnswerLong(buffer, size, entry.login_time.Packed());
    default: return EngineObject::GetAttribute(code, buffer, size);
  }
}

// The entry must be the current one, since the alias target and the post office are looked up from
// current_. An alias whose target has no readable name gives an empty text, while a missing post
// office just leaves out the " at " part. Target parts Sales and East add " (Sales, East)"; with
// an empty second part it is " (Sales)".
std::string Dir::DisplayName(const DirectoryEntry& entry) {
  std::optional<StoredName> name = ReadEntryName(*dirvault_, entry);
  if (!name) return {};
  std::string text = name->LastFirst();
  if ((entry.flags & entry_flag::kAlias) != 0) {
    std::optional<DirectoryEntry> target = ReadEntry(*dirvault_, ResolveAlias(*dirvault_, current_));
    std::optional<StoredName> target_name;
    if (target) target_name = ReadEntryName(*dirvault_, *target);
    if (!target_name) return {};
    text += " (";
    text += target_name->FirstPart();
    if (!target_name->SecondPart().empty()) {
      text += ", ";
      text += target_name->SecondPart();
    }
    text += ")";
  }
  if (std::optional<DirectoryEntry> office = ReadEntry(*dirvault_, FindRoutePostOffice(*dirvault_, current_))) {
    if (std::optional<StoredName> office_name = ReadEntryName(*dirvault_, *office)) {
      text += " at ";
      text += office_name->LastFirst();
    }
  }
  return text;
}

std::string Dir::LinkedAddressText(const DirectoryEntry& entry) {
  std::optional<LocationRecord> location = ReadLocation(*dirvault_, entry);
  if (!location || !location->IsLinked()) return {};
  return ReadAddress(*dirvault_, *location);
}

std::int16_t Dir::SetAttribute(AttributeCode code, const void* value) {
  if (value == nullptr) return err::kFailure;
  // The order of the tests matters: codes outside the reserved set go to the base class in any
  // log-in state, and reserved ones are refused before their value is read. Text(35) and Text(36)
  // are then accepted without a change, and Word(19) reaches the upkeep as Word(10).
  if (!IsUpkeepCode(code)) return EngineObject::SetAttribute(code, value);
  if (session_->login_state() != login_state::kPostOffice) return err::kPermissionDenied;
  if (code == Text(35) || code == Text(36)) return err::kOk;
  return Upkeep().ChangeAttribute(code == Word(19) ? Word(10) : code, value);
}

std::int16_t Dir::Add(EngineObject* source, std::uint32_t value, const String* name) {
  if (source == nullptr) {
    // A remote entry by name: the directory upkeep, post-office log-in only.
    if (session_->login_state() != login_state::kPostOffice) return err::kPermissionDenied;
    return Upkeep().AddEntryByName(name != nullptr ? name->Text() : "", 'R', {}, {}, {});
  }
  if (source->kind() != kind::kAddressList) return err::kOk;
  return AddDirectoryAddress(source, this, value, name != nullptr && name->Text() != nullptr ? name->Text() : "");
}

std::int16_t Dir::Delete() {
  if (session_->login_state() != login_state::kPostOffice) return err::kPermissionDenied;
  return Upkeep().DeleteEntry(true);
}

std::uint32_t Dir::Find(AttributeCode code, const void* key, int mode) {
  if (key == nullptr) return 0;
  if (code == Long(9)) {
    std::int32_t number;
    // Copied bytewise, as the caller's key need not be aligned for a long.
    std::memcpy(&number, key, sizeof number);
    return dirvault_ != nullptr ? MakeCurrent(EntryByNumber(*dirvault_, number)) : 0;
  }
  // Without kFromCurrent a name search is settled here: the exact bit wins over the others, prefix
  // and nearest must be the whole mode value, and other modes find nothing. With kFromCurrent the
  // base class searches.
  if (code == Text(3) && (mode & find_mode::kFromCurrent) == 0) {
    const char* text = static_cast<const char*>(key);
    if ((mode & find_mode::kExact) != 0) return FindExactName(text);
    if (mode == find_mode::kPrefix || mode == find_mode::kNearest) return FindByNameWalk(text, mode);
    return 0;
  }
  return EngineObject::Find(code, key, mode);
}

std::uint32_t Dir::FindExactName(const char* key) {
  std::size_t length = BoundedLength(key, kNameKeyLimit);
  // A key whose length reaches kNameKeyLimit is refused before it is normalised, and the cursor
  // stays put.
  if (dirvault_ == nullptr || length >= kNameKeyLimit) return 0;
  StoredName name(NormalizeNameInput(std::string_view(key, length)));
  return MakeCurrent(LookupName(*dirvault_, name));
}

}  // namespace po
