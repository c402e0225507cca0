// Adding directory entries, and what every upkeep operation shares.

#include "engine/directory/dir_upkeep.h"

#include <cstring>

#include "engine/storage/allocator.h"
#include "engine/base/attribute_code.h"
#include "engine/storage/bitmap.h"
#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep_address.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/dir_upkeep_changes.h"
#include "engine/directory/dir_upkeep_counts.h"
#include "engine/directory/dir_upkeep_lists.h"
#include "engine/directory/dir_upkeep_mailbox.h"
#include "engine/directory/directory_lookup.h"
#include "engine/session/login_state.h"
#include "engine/session/login_support.h"
#include "engine/directory/name_index.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"
#include "engine/base/text_helpers.h"

namespace po {
namespace {

// Adding refuses to start with less free space than this on dirvault's drive.
constexpr std::uint32_t kAddDiskReserve = 8192;
PageTable& DirvaultOf(Session& session) {
  PageTable* dirvault = session.post_office_table();
  if (dirvault == nullptr) Session::Fail(&session, err::kInvalidSession);
  return *dirvault;
}

bool HasName(const StoredName& name) { return name.length() > 0 && !name.FirstPart().empty(); }

}  // namespace

DirUpkeep::DirUpkeep(Session& session, DBP& current, InsertHint& hint)
    : session_(session), dirvault_(DirvaultOf(session)), current_(current), hint_(hint) {}

bool DirUpkeep::LoadCurrent(DirectoryEntry* entry) {
  if (current_ == 0) return false;
  std::optional<DirectoryEntry> read = ReadEntry(dirvault_, current_);
  if (!read || (read->flags & entry_flag::kDeleted) != 0) return false;
  *entry = *read;
  return true;
}

void DirUpkeep::WriteFlags(DBP entry, std::uint16_t flags) {
  DirectoryEntry record = upkeep::LoadEntry(dirvault_, entry);
  record.flags = flags;
  upkeep::StoreEntry(dirvault_, entry, record);
}

void DirUpkeep::Record(DBP entry, bool rename) { upkeep::RecordChangedEntry(session_, entry, rename); }

void DirUpkeep::AddPurgeFlags(std::uint32_t flags) { session_.set_purge_flags(session_.purge_flags() | flags); }

void DirUpkeep::UpdateBoardMembership() { upkeep::UpdateBoardMembership(session_, current_); }

EngineError DirUpkeep::AddEntryByName(std::string_view name, char kind, std::string_view comment,
                                      std::string_view address, std::string_view password) {
  if (session_.login_state() != login_state::kPostOffice) return err::kPermissionDenied;
  if (name.size() > kLongestTypedName) return err::kTooLong;
  const StoredName stored(NormalizeNameInput(name));
  if (stored.length() >= kNameKeyLimit) return err::kTooLong;
  if (HasName(stored) && LookupName(dirvault_, stored) != 0) return err::kDuplicateName;
  return AddEntry(stored, kind, comment, address, password);
}

EngineError DirUpkeep::CheckNewEntry(const StoredName& name, char kind, std::string_view comment,
                                     std::string_view address, std::string_view password) {
  if (dirvault_.DiskFree() < kAddDiskReserve) return err::kNoDiskSpace;
  if (!HasName(name)) return err::kFailure;
  if (name.length() >= kNameKeyLimit || comment.size() + 1 >= kNameKeyLimit) return err::kTooLong;
  if (password.size() > kLongestPassword) return err::kTooLong;
  const bool remote = kind == 'A' || kind == 'R' || kind == 'P';
  if (!address.empty() && !remote) return err::kFailure;  // a local user has no address
  return CheckAddressText(0, address);
}

EngineError DirUpkeep::AddEntry(const StoredName& name, char kind, std::string_view comment,
                                std::string_view address, std::string_view password) {
  kind = AsciiUpper(kind);
  if (EngineError checked = CheckNewEntry(name, kind, comment, address, password); checked != err::kOk) {
    return checked;
  }
  CheckRoomFor(kind);
  std::uint16_t flags = 0;
  if (kind == 'A' || kind == 'R') flags = entry_flag::kRemote;
  if (kind == 'P') flags = entry_flag::kRemote | entry_flag::kPostOffice;

  const DBP remembered = current_;
  current_ = 0;
  DBP entry = 0;
  const std::optional<DBP> guess = GuessPlace(name);
  bool mailbox_made = false;
  {
    UpdateScope update(dirvault_);
    entry = PlaceEntry(0, name, true, guess);
    WriteFlags(entry, flags);
    if (flags != 0) upkeep::AdjustRemoteCount(dirvault_, 1);
    if ((flags & entry_flag::kPostOffice) != 0) upkeep::AdjustPostOfficeCount(dirvault_, 1);
    if (!comment.empty()) StoreComment(entry, comment);
    if (!address.empty()) {
      if (EngineError linked = SetEntryAddress(entry, address); linked != err::kOk) {
        update.Commit();
        return UndoAdd(entry, remembered, false, linked);
      }
    }
    flags = upkeep::LoadEntry(dirvault_, entry).flags;
    if ((flags & (entry_flag::kAlias | entry_flag::kViaHub)) != 0) {
      flags |= entry_flag::kNoMailbox;
      WriteFlags(entry, flags);
    }
    // The mailbox file, with its password, is made before the new entry is
    // written: a station that dies in between leaves a file that no entry
    // names (the next entry of its number is refused and the number stays
    // taken, as for any file found there), never an entry without its
    // mailbox or a mailbox without its password.
    if ((flags & entry_flag::kNoMailbox) == 0) {
      const std::int32_t number = upkeep::LoadEntry(dirvault_, entry).user_number;
      if (upkeep::CreateMailbox(session_, number) != err::kOk) {
        update.Commit();
        return UndoAdd(entry, remembered, false, err::kFailure);
      }
      mailbox_made = true;
      if (!password.empty()) {
        if (EngineError set = StoreNewPassword(number, password); set != err::kOk) {
          update.Commit();
          return UndoAdd(entry, remembered, true, set);
        }
      }
    }
    update.Commit();
  }
  current_ = entry;
  // An entry without a mailbox gets one for its password now, as a
  // password given later would (SetUserPassword).
  if (!password.empty() && !mailbox_made) {
    if (EngineError set = SetUserPassword(password); set != err::kOk) {
      return UndoAdd(entry, remembered, mailbox_made, set);
    }
  }
  if ((flags & entry_flag::kPostOffice) != 0 || (kind == 'A' && (flags & entry_flag::kAlias) == 0)) {
    AddPurgeFlags(purge_flag::kRoutedEntryAdded);
  }
  UpdateBoardMembership();
  Record(entry, false);
  return err::kOk;
}

void DirUpkeep::CheckRoomFor(char kind) {
  if ((kind == 'A' || kind == 'R') && upkeep::RemoteCount(dirvault_) > upkeep::kMostRemotesBeforeAdd) {
    Session::Fail(&session_, err::kTooManyRemoteUsers);
  }
  if (kind == 'P' && upkeep::PostOfficeCount(dirvault_) == upkeep::kPostOfficeCountFull) {
    Session::Fail(&session_, err::kTooManyPostOffices);
  }
}

// A new entry whose address, mailbox or password failed leaves again
// quietly, and so does the mailbox file made for it.
EngineError DirUpkeep::UndoAdd(DBP entry, DBP remembered, bool mailbox_made, EngineError result) {
  current_ = entry;
  const std::int32_t number = upkeep::LoadEntry(dirvault_, entry).user_number;
  DeleteEntry(false);
  if (mailbox_made) {
    upkeep::DeleteMailbox(session_, number);
  } else if (MailboxFileExists(session_, number)) {
    // The number's file was there before (a mailbox kept from an earlier
    // entry): the number stays taken so that the file is never given out.
    session_.WithdrawDeletedUser(static_cast<std::uint32_t>(number));
  }
  current_ = remembered;
  return result;
}

DBP DirUpkeep::WalkStart(DBP existing, const StoredName& name, DBP* letter_start) {
  // The walk may start from the entry this cursor placed last when that
  // went with the same letter-index start, but only while it is still in
  // the chain: after it was deleted or renamed elsewhere its links no
  // longer say where a name belongs.
  *letter_start = LetterIndexStart(dirvault_, name.bytes());
  if (hint_.last_insert != 0 && hint_.letter_start == *letter_start && hint_.last_insert != existing &&
      upkeep::IsLinkedEntry(dirvault_, hint_.last_insert)) {
    return hint_.last_insert;
  }
  return *letter_start;
}

std::optional<DBP> DirUpkeep::GuessPlace(const StoredName& name) {
  GuessScope guess(dirvault_);
  DBP letter_start = 0;
  const DBP start = WalkStart(0, name, &letter_start);
  return upkeep::DirectoryChain(dirvault_).GuessInsertionPosition(name, start);
}

DBP DirUpkeep::PlaceEntry(DBP existing, const StoredName& name, bool with_number, std::optional<DBP> guess) {
  PageTableStore store(dirvault_);
  DBP letter_start = 0;
  const DBP start = WalkStart(existing, name, &letter_start);
  upkeep::DirectoryChain chain(dirvault_);
  const DBP position =
      guess && chain.IsInsertionPosition(*guess, name) ? *guess : chain.InsertionPosition(name, start);

  const DBP entry = existing != 0 ? existing : AllocateZeroed(DirectoryEntry::kSize, 0, store);
  DirectoryEntry record = upkeep::LoadEntry(dirvault_, entry);
  if (with_number) {
    upkeep::AdjustEntryCount(dirvault_, 1);
    const std::int32_t number = AllocateBit(header::kUserBitmap, store);
    dirvault_.WriteLong(GetTableEntry(header::kEntryNumberTable, 4, number, store), entry);
    record.user_number = number;
  }
  record.name = StoreBytes(static_cast<std::uint32_t>(name.length()), name.bytes().data(), store);
  record.name_length = static_cast<std::uint16_t>(name.length());
  upkeep::StoreEntry(dirvault_, entry, record);
  chain.Link(entry, name, position);
  hint_ = InsertHint{entry, letter_start};
  return entry;
}

void DirUpkeep::StoreComment(DBP entry, std::string_view comment) {
  DirectoryEntry record = upkeep::LoadEntry(dirvault_, entry);
  if (comment.empty()) {
    record.comment = 0;
    record.comment_length = 0;
  } else {
    PageTableStore store(dirvault_);
    const std::string text(comment);
    record.comment_length = static_cast<std::uint16_t>(text.size() + 1);
    record.comment = StoreBytes(record.comment_length, text.c_str(), store);
  }
  upkeep::StoreEntry(dirvault_, entry, record);
}

EngineError DirUpkeep::ChangeAttribute(std::uint32_t code, const void* value) {
  if (value == nullptr) return err::kFailure;
  if (code == MakeAttribute(kAttrWord, 10) || code == MakeAttribute(kAttrWord, 19)) {
    std::uint16_t letter = 0;
    std::memcpy(&letter, value, sizeof letter);
    return ChangeLocationKind(static_cast<char>(letter));
  }
  // A text longer than any the upkeep takes is read no further than that.
  const auto* chars = static_cast<const char*>(value);
  const std::string_view text(chars, strnlen(chars, kLongestTypedName + 1));
  switch (code) {
    case MakeAttribute(kAttrText, 3): return RenameEntry(text);
    case MakeAttribute(kAttrText, 4): return SetComment(text);
    case MakeAttribute(kAttrText, 5): return SetAddress(text);
    case MakeAttribute(kAttrText, 6): return SetLinkedAddress(text);
    case MakeAttribute(kAttrText, 39): return SetUserPassword(text);
    default: return err::kFailure;
  }
}

void FreeUserNumber(Session& session, std::int32_t number) {
  if (number <= 0) return;
  PageTable& dirvault = DirvaultOf(session);
  PageTableStore store(dirvault);
  UpdateScope update(dirvault);
  ClearBit(header::kUserBitmap, number, store);
  update.Commit();
}

}  // namespace po
