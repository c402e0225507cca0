// Renaming an entry, changing its kind and its comment.

#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep.h"
#include "engine/directory/dir_upkeep_address.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/dir_upkeep_counts.h"
#include "engine/directory/dir_upkeep_mailbox.h"
#include "engine/directory/dir_upkeep_remote_chain.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/name_index.h"
#include "engine/files/page_table.h"
#include "engine/base/text_helpers.h"

namespace po {
namespace {

// The kind letter of an entry as ChangeLocationKind compares it.
char PresentKind(const DirectoryEntry& entry) {
  if (entry.IsPostOffice()) return 'P';
  return entry.IsLocal() ? 'L' : 'R';
}

// Flags a local entry keeps when a remote one becomes local.
constexpr std::uint16_t kKeptByLocal = 0x3F82;

}  // namespace

EngineError DirUpkeep::RenameEntry(std::string_view text) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  if (text.size() > kLongestTypedName) return err::kTooLong;
  const StoredName name(NormalizeNameInput(text));
  if (name.length() >= kNameKeyLimit) return err::kTooLong;
  if (name.FirstPart().empty()) return err::kFailure;
  const DBP found = LookupName(dirvault_, name);
  if (found != 0 && found != current_) return err::kDuplicateName;

  Record(current_, true);  // keeps the name it had
  {
    UpdateScope update(dirvault_);
    // Out of the chain first, so that the new place is found among the
    // other entries only.
    upkeep::DirectoryChain(dirvault_).Unlink(current_);
    PlaceEntry(current_, name, false);
    update.Commit();
  }
  if (!entry.IsLocal()) {
    UpdateScope update(dirvault_);
    upkeep::RemoteChain(dirvault_).Resort(entry.user_number);
    update.Commit();
  }
  AddPurgeFlags(entry.IsPostOffice() ? purge_flag::kPostOfficeRenamed : purge_flag::kEntryRenamed);
  return err::kOk;
}

EngineError DirUpkeep::SetComment(std::string_view comment) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  if (comment.size() + 1 >= kNameKeyLimit) return err::kTooLong;
  if (comment == ReadComment(dirvault_, entry)) return err::kOk;
  UpdateScope update(dirvault_);
  StoreComment(current_, comment);
  update.Commit();
  Record(current_, false);
  return err::kOk;
}

EngineError DirUpkeep::ChangeLocationKind(char letter) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  if (entry.user_number == static_cast<std::int32_t>(dirvault_.ReadLong(header::kAdministrator))) {
    return err::kFailure;
  }
  letter = AsciiUpper(letter);
  if (letter == PresentKind(entry)) return err::kOk;
  if (letter == 'P' || entry.IsPostOffice()) return RebuildUnderKind(entry, letter);

  std::uint16_t flags = entry.flags;
  if (letter == 'A' || letter == 'R') {
    flags |= entry_flag::kRemote;
  } else if (letter == 'L') {
    if ((flags & entry_flag::kNoMailbox) != 0) {
      if (EngineError made = upkeep::CreateMailbox(session_, entry.user_number); made != err::kOk) return made;
    }
    flags &= kKeptByLocal;
  }
  {
    UpdateScope update(dirvault_);
    if (!entry.IsLocal()) upkeep::AdjustRemoteCount(dirvault_, -1);
    if ((flags & entry_flag::kRemote) != 0) upkeep::AdjustRemoteCount(dirvault_, 1);
    if (entry.IsPostOffice()) upkeep::AdjustPostOfficeCount(dirvault_, -1);
    if ((flags & entry_flag::kPostOffice) != 0) upkeep::AdjustPostOfficeCount(dirvault_, 1);
    if ((flags & entry_flag::kRemote) != 0) {
      WriteFlags(current_, flags);
    } else {
      upkeep::WriteLocation(dirvault_, current_, flags, {}, 0);
    }
    update.Commit();
  }
  UpdateBoardMembership();
  Record(current_, false);
  return err::kOk;
}

// A change to or from a post office makes the entry anew under the new
// kind (with a new user number). Everything that could make the new entry
// fail is checked before the old one goes; should the add fail all the
// same, the entry is made again under its old kind, so that it is not lost.
EngineError DirUpkeep::RebuildUnderKind(const DirectoryEntry& entry, char letter) {
  const StoredName name(NormalizeNameInput(upkeep::LoadEntryName(dirvault_, entry).LastFirst()));
  const std::string comment = ReadComment(dirvault_, entry);
  const std::string old_address = RebuildAddress(entry);
  const std::string address = letter == 'L' ? std::string() : old_address;
  if (EngineError checked = CheckNewEntry(name, letter, comment, address, {}); checked != err::kOk) {
    return checked;
  }
  // Deleting a post office makes room for a remote entry; a new post
  // office needs room of its own, asked for while the entry still stands.
  if (letter == 'P') CheckRoomFor(letter);
  // A mailbox whose messages cannot be released stays on the disk; the
  // entry goes all the same.
  DeleteEntry(true);
  const EngineError added = AddEntry(name, letter, comment, address, {});
  if (added != err::kOk) AddEntry(name, PresentKind(entry), comment, old_address, {});
  return added;
}

}  // namespace po
