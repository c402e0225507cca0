/*
 * Walks and edits the chain of participants under one titled record, and asks the user directory
 * for whatever the chain does not store. The constructor ties the cursor to the parent's current
 * record through a file handle from Reopen; after that list_ and current_ steer the methods, and a
 * list_ of 0 means an empty cursor. Links read from the file are checked before they are followed.
 * Add, Delete and DeleteUser do their walking, checking and writing inside one TitledUpdate and
 * then set the cursor again.
 */
#include "engine/lists/participant.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/attribute_buffer.h"
#include "engine/directory/directory_name.h"
#include "engine/base/engine_error.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/folder.h"
#include "engine/session/login_state.h"
#include "engine/flat/owned_object.h"
#include "engine/lists/participant_record.h"
#include "engine/session/session.h"
#include "engine/lists/titled_chain.h"

namespace po {
namespace {

constexpr AttributeCode kUserNumber = MakeAttribute(kAttrLong, 9);
constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kNameSize = MakeAttribute(kAttrWord, 2);
constexpr AttributeCode kEntryFlags = MakeAttribute(kAttrWord, 10);
constexpr std::uint16_t kPostOfficeEntry = 0x0002;

// Reads an attribute of `size` bytes into `out`; false when the source
// does not answer it.
bool ReadAttribute(EngineObject* source, AttributeCode code, void* out, std::size_t size) {
  // An answer counts only when it went into the caller's own buffer; null or a pointer to another
  // place is a failure, as `out` may then be unset.
  return source->GetAttribute(code, out, size) == out;
}

OwnedObject OpenDirectory(Session* session) {
  return OwnedObject(OpenObject(session, nullptr, object_type::kDirectory));
}

}  // namespace

Participant::Participant(Folder* parent) : EngineObject(static_cast<EngineObject*>(parent)) {
  kind_ = kind::kParticipants;
  // A parent without a file leaves titled_ null and list_ 0, so a test of list_ is enough before
  // the file is touched.
  if (parent->titled_file() != nullptr) titled_ = parent->titled_file()->Reopen();
  post_office_ = parent->IsPostOfficeList();
  file_ = titled_ ? titled_->file() : nullptr;
  const DBP list = parent->Current();
  // The parent's current id may have been set by a caller, unchecked.
  if (titled_ && TitledChain::IsRecordPlace(*titled_, list)) {
    list_ = list;
    head_link_ = list + titled_field::kFirstParticipant;
  }
  First();
}

Participant::~Participant() = default;

bool Participant::IsParticipantPlace(DBP id) {
  return titled_->IsRecordPlace(id, ParticipantRecord::kSize);
}

ParticipantRecord Participant::Read(DBP id) {
  if (!IsParticipantPlace(id)) titled_->Damaged();
  std::uint8_t bytes[ParticipantRecord::kSize];
  titled_->ReadBytes(id, bytes, sizeof bytes);
  return ParticipantRecord::Decode(bytes);
}

// Lets 0 through as the end of the chain; any other link must be a possible participant place, or
// it is reported through Damaged before it is followed.
DBP Participant::CheckedNext(DBP next) {
  if (next != 0 && !IsParticipantPlace(next)) titled_->Damaged();
  return next;
}

std::uint32_t Participant::FirstId() {
  if (list_ == 0) return 0;
  return CheckedNext(titled_->ReadLong(ListLink()));
}

std::uint32_t Participant::NextId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  if (list_ == 0) return 0;
  return CheckedNext(Read(current_).next);
}

std::uint32_t Participant::PrevId() {
  if (current_ == 0) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  if (list_ == 0) return 0;
  const DBP back = Read(current_).back;
  // The first participant's back link names the list's field, not a participant. With the list at
  // 1000 that field is 1012, so a back link of 1012 means there is no previous one.
  if (back == ListLink()) return 0;
  return CheckedNext(back);
}

std::string Participant::DisplayName(const ParticipantRecord& record, std::size_t* buffer_size) {
  const StoredName name(titled_->ReadText(record.name, record.name_length));
  // The size is given apart from the text and is at least 1, so that an empty name still has room
  // for its closing zero.
  std::string text = name.LastFirst();
  *buffer_size = std::max<std::size_t>(name.TextBufferSize(), 1);
  return text;
}

void* Participant::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (current_ == 0 || list_ == 0) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  if (code == kRecordIdAttribute) return EngineObject::GetAttribute(code, buffer, size);
  const ParticipantRecord record = Read(current_);
  if (code == kUserNumber) return AnswerLong(buffer, size, record.user_number);
  if (code != kName && code != kNameSize) return DirectoryAttribute(code, buffer, size);

  // Both name answers use this same size, so a caller can ask for the size first and then pass a
  // buffer that fits, as AddEntryOf does.
  std::size_t needed = 0;
  const std::string text = DisplayName(record, &needed);
  if (code == kNameSize) {
    const std::uint16_t value = static_cast<std::uint16_t>(needed);
    return AnswerWord(buffer, size, value);
  }
  return AnswerText(buffer, size, text, needed);
}

// Opens a directory cursor of its own for each call and finds the entry by user number. AddEntryOf
// depends on this when its source is another participant cursor: the entry flags come from here,
// so a participant whose directory entry is gone cannot be copied.
void* Participant::DirectoryAttribute(AttributeCode code, void* buffer, std::size_t size) {
  std::uint32_t number = Read(current_).user_number;
  const OwnedObject directory = OpenDirectory(session_);
  if (!directory) return nullptr;
  if (directory->Find(kUserNumber, &number, find_mode::kExact) == 0) return nullptr;
  return directory->GetAttribute(code, buffer, size);
}

std::int16_t Participant::Add(EngineObject* source, std::uint32_t, const String*) {
  if (source == nullptr) return err::kFailure;
  switch (source->kind()) {
    case kind::kAddressList: return AddNamedByAddress(source);
    case kind::kDirectory:
    case kind::kParticipants: return AddEntryOf(source);
    default: return err::kFailure;
  }
}

// Finds the directory entry by the address's exact name, so that the user number and flags come
// from the directory and not from the address.
std::int16_t Participant::AddNamedByAddress(EngineObject* address_list) {
  char name[kNameKeyLimit] = {};
  if (!ReadAttribute(address_list, kName, name, sizeof name)) return err::kFailure;
  const OwnedObject directory = OpenDirectory(session_);
  if (!directory) return err::kFailure;
  if (directory->Find(kName, name, find_mode::kExact) == 0) return err::kFailure;
  return AddEntryOf(directory.get());
}

// Reads all it needs from the source before the update opens, so a failure up to there leaves the
// file untouched.
std::int16_t Participant::AddEntryOf(EngineObject* source) {
  if (list_ == 0) return err::kFailure;
  if (post_office_ && !IsAdministratorState(session_->login_state())) return err::kPermissionDenied;
  std::uint32_t number = 0;
  std::uint16_t name_size = 0;
  std::uint16_t flags = 0;
  if (!ReadAttribute(source, kUserNumber, &number, sizeof number)) return err::kFailure;
  if (!ReadAttribute(source, kNameSize, &name_size, sizeof name_size)) return err::kFailure;
  // The source is told one byte less than the buffer holds, so the last byte stays zero and ends
  // the text. A name size of 11 gives 12 bytes, of which 11 may be filled.
  std::vector<char> name(std::max<std::size_t>(name_size, 1) + 1, '\0');
  if (!ReadAttribute(source, kName, name.data(), name.size() - 1)) return err::kFailure;
  if (!ReadAttribute(source, kEntryFlags, &flags, sizeof flags)) return err::kFailure;
  if (flags & kPostOfficeEntry) return err::kPostOfficeParticipant;
  const std::string_view text(name.data());
  // Directory names stay below this length; a longer one is not stored.
  if (text.size() >= kNameKeyLimit) return err::kTooLong;

  TitledUpdate update(*titled_);
  // The insertion point is the first participant whose name sorts after
  // the new one; the duplicate check looks at every participant, wherever
  // its name sorts.
  const std::uint32_t bound = titled_->WalkBound(ParticipantRecord::kSize);
  DBP before = ListLink();
  DBP after = 0;
  bool placed = false;
  std::uint32_t steps = 0;
  for (DBP at = FirstId(); at != 0; ++steps) {
    // The bound caps the walk, so that a chain that loops back on itself is reported as damaged
    // instead of being followed forever.
    if (steps >= bound) titled_->Damaged();
    const ParticipantRecord record = Read(at);
    if (record.user_number == number) {
      // Nothing has been written yet, so the commit only closes the update. The cursor is left on
      // the participant that already has the number.
      update.Commit();
      current_ = at;
      return err::kDuplicateName;
    }
    // With A, C and E in the chain and D to add, `before` moves to A and then C, and E becomes
    // `after`. A name equal to a stored one goes behind it.
    if (!placed) {
      std::size_t ignored = 0;
      if (CompareNoCase(text, DisplayName(record, &ignored)) < 0) {
        after = at;
        placed = true;
      } else {
        before = at;
      }
    }
    at = CheckedNext(record.next);
  }
  const DBP count_at = list_ + titled_field::kParticipantCount;
  const std::uint16_t count = titled_->ReadWord(count_at);
  // Tested after the walk, so a user already in a full list gives kDuplicateName and not kFull. A
  // count of 199 still takes one more.
  if (count >= kMaxParticipants) {
    update.Commit();
    return err::kFull;
  }
  titled_->WriteWord(count_at, static_cast<std::uint16_t>(count + 1));
  const DBP record = titled_->AllocateZeroed(ParticipantRecord::kSize);
  std::string stored(text);
  // The stored length counts this zero byte: a name of five letters is stored with length 6.
  stored.push_back('\0');
  const DBP stored_name = titled_->StoreBytes(stored.data(), stored.size());
  titled_->WriteLong(record + participant_field::kNext, after);
  titled_->WriteLong(record + participant_field::kUserNumber, number);
  titled_->WriteLong(record + participant_field::kBack, before);
  titled_->WriteWord(record + participant_field::kNameLength, static_cast<std::uint16_t>(stored.size()));
  titled_->WriteLong(record + participant_field::kName, stored_name);
  // Since kNext is 0, this one write serves both cases: `before` is either a participant, whose
  // next link comes first, or the address of the list's field itself.
  titled_->WriteLong(before + participant_field::kNext, record);  // a participant's next or the list's field
  // The follower must name the new record, or Unlink would later take the chain for damaged.
  if (after != 0) titled_->WriteLong(after + participant_field::kBack, record);
  update.Commit();
  current_ = record;
  return err::kOk;
}

std::int16_t Participant::Delete() {
  if (current_ == 0 || list_ == 0) {
    status_ = kStatusNoCurrent;
    return err::kFailure;
  }
  if (post_office_ && !IsAdministratorState(session_->login_state())) return err::kPermissionDenied;
  TitledUpdate update(*titled_);
  Unlink(current_);
  update.Commit();
  // The removed record is no longer in the chain, so the cursor goes to the new first participant.
  // Roster::Delete counts on this to empty a list.
  First();
  return err::kOk;
}

std::int16_t Participant::DeleteUser(std::uint32_t number) {
  if (list_ == 0) return err::kFailure;
  if (post_office_ && !IsAdministratorState(session_->login_state())) return err::kPermissionDenied;
  TitledUpdate update(*titled_);
  const DBP found = FindUser(number);
  if (found != 0) Unlink(found);
  update.Commit();
  First();
  return err::kOk;
}

DBP Participant::FindUser(std::uint32_t number) {
  const std::uint32_t bound = titled_->WalkBound(ParticipantRecord::kSize);
  std::uint32_t steps = 0;
  for (DBP at = FirstId(); at != 0; ++steps) {
    if (steps >= bound) titled_->Damaged();
    const ParticipantRecord record = Read(at);
    // The first match is enough, because AddEntryOf refuses a second participant with the same
    // number.
    if (record.user_number == number) return at;
    at = CheckedNext(record.next);
  }
  return 0;
}

void Participant::Unlink(DBP id) {
  const ParticipantRecord record = Read(id);
  // A back link of 0 is read as the list's field, so such a record can still be removed if that
  // field names it.
  const DBP before = record.back == 0 ? ListLink() : record.back;
  const DBP after = CheckedNext(record.next);
  // Both neighbours must name this participant; anything else is a damaged
  // chain whose links must not be written through.
  if (before != ListLink() && !IsParticipantPlace(before)) titled_->Damaged();
  if (titled_->ReadLong(before + participant_field::kNext) != id) titled_->Damaged();
  if (after != 0 && Read(after).back != id) titled_->Damaged();

  // All checks are done by now, so a damaged chain is left as it was. Taking B out of A, B, C
  // makes A's next link C and C's back link A.
  titled_->WriteLong(before + participant_field::kNext, after);
  if (after != 0) titled_->WriteLong(after + participant_field::kBack, before);
  const DBP count_at = list_ + titled_field::kParticipantCount;
  const std::uint16_t count = titled_->ReadWord(count_at);
  // A count already at 0 stays there; lowering it would wrap the 16-bit word to 65535 and make the
  // list look full.
  if (count > 0) titled_->WriteWord(count_at, static_cast<std::uint16_t>(count - 1));
}

}  // namespace po
