#pragma once
// The directory upkeep: how a post-office log-in changes the directory of
// dirvault. It adds entries (local users with their mailbox files, remote
// users, post offices, aliases), renames them, changes their kind, comment,
// address and password, and deletes them, keeping the counts, the chain in
// name order, its three indexes, the ordered remote chain, the participants
// of "##Directory Updates" and the mailbox files consistent, and collecting
// the changed entries for the directory-update text.
//
// A DirUpkeep works for one directory cursor: it reads and moves the
// cursor's current entry (`current`) and keeps the cursor's insert hint
// (the entry the cursor created last, which speeds up the next insert).
// Every operation but AddEntryByName works on the current entry. Changes
// are reserved to a post-office log-in (log-in state 3): the cursor checks
// that before it calls in, and AddEntryByName checks it itself (-13).
//
// Each change of dirvault happens inside an update (the 512-byte lock of
// the paged file); long operations are split into several. A failure after
// a new entry was linked undoes it quietly. Arguments are checked before
// anything is written: names, comments and address texts of 128 bytes or
// more with their zero give -41, as does a password longer than the 63
// characters its stored form holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/directory/directory_entry.h"
#include "engine/directory/directory_name.h"
#include "engine/base/engine_error.h"

namespace po {

class PageTable;
class Session;

// The insert hint a directory cursor keeps for its upkeep.
struct InsertHint {
  DBP last_insert = 0;   // the entry this cursor created last
  DBP letter_start = 0;  // the letter-index start that went with it
};

// The purge flags of a session (the low byte), set by the upkeep and used
// at the end of a post-office log-in.
namespace purge_flag {
inline constexpr std::uint32_t kEntryDeleted = 0x01;
inline constexpr std::uint32_t kEntryRenamed = 0x02;
inline constexpr std::uint32_t kPostOfficeDeleted = 0x04;
inline constexpr std::uint32_t kPostOfficeRenamed = 0x08;
inline constexpr std::uint32_t kRoutedEntryAdded = 0x10;
}  // namespace purge_flag

class DirUpkeep {
 public:
  // Names are taken as typed up to this many characters.
  static constexpr std::size_t kLongestTypedName = 255;

  // The session's post office must be open.
  DirUpkeep(Session& session, DBP& current, InsertHint& hint);

  // Adds an entry by its name as typed ("Last, First" or a one-part name),
  // with the kind letter 'L' (local user; any letter but A, R and P), 'R'
  // (remote user), 'A' (alias: a remote entry whose address names another
  // entry) or 'P' (post office). -13 outside a post-office log-in, -37 when
  // the name exists (in any letter case or name order); else AddEntry.
  EngineError AddEntryByName(std::string_view name, char kind, std::string_view comment,
                             std::string_view address, std::string_view password);
  // Adds an entry with a stored name. 0, or -1 (no name, no mailbox file),
  // -3 (less than 8,192 bytes free on dirvault's drive), -41; the fatal -43
  // and -44 when there are too many remote entries or post offices. The
  // new entry becomes current.
  EngineError AddEntry(const StoredName& name, char kind, std::string_view comment, std::string_view address,
                       std::string_view password);

  // The changes of the current entry (0 or an engine error; -1 without a
  // current entry or on a deleted one).
  EngineError RenameEntry(std::string_view name);
  EngineError ChangeLocationKind(char letter);
  EngineError SetComment(std::string_view comment);
  EngineError SetAddress(std::string_view address);
  EngineError SetLinkedAddress(std::string_view text);
  EngineError SetUserPassword(std::string_view password);

  // The directory cursor's SetAttribute of an upkeep code, with the value
  // as the caller gave it: 0x2000:10 (and 0x2000:19) ChangeLocationKind to
  // the letter in the value word; 0x1000:3 RenameEntry, 0x1000:4
  // SetComment, 0x1000:5 SetAddress, 0x1000:6 SetLinkedAddress, 0x1000:39
  // SetUserPassword to the zero-terminated text. Other codes give -1.
  EngineError ChangeAttribute(std::uint32_t code, const void* value);

  // Deletes the current entry. `full` false is the quiet form that undoes a
  // failed add: it leaves the mailbox, the boards and the linked entries
  // alone and records nothing. The administrator's own entry is never
  // deleted (0, nothing changes). The record stays in dirvault, unlinked
  // and marked deleted; its user number is freed at the end of the log-in,
  // unless its mailbox file had to be kept (messages that could not be
  // released): then the entry is marked 0x4000 and the number stays
  // taken. 0 once the entry is deleted, -1 when there is none to delete.
  EngineError DeleteEntry(bool full);

  // Adds the current entry to (or removes it from) the participants of
  // "##Directory Updates" by its exchange setting; without a current entry,
  // every entry.
  void UpdateBoardMembership();

 private:
  // The current entry when there is one that is not deleted.
  bool LoadCurrent(DirectoryEntry* entry);
  void WriteFlags(DBP entry, std::uint16_t flags);

  // Steps of AddEntry and RenameEntry.
  EngineError CheckNewEntry(const StoredName& name, char kind, std::string_view comment,
                            std::string_view address, std::string_view password);
  // Fatal -43 or -44 when the directory has no room for another remote
  // entry or post office.
  void CheckRoomFor(char kind);
  // Places `name` in the chain (a new entry when `existing` is 0) and
  // remembers it as the cursor's last insert. Inside an update. `guess`,
  // from GuessPlace, is taken when it holds on the pages read under the
  // update's lock; else the chain is walked.
  DBP PlaceEntry(DBP existing, const StoredName& name, bool with_number,
                 std::optional<DBP> guess = std::nullopt);
  // Where a new entry named `name` would go, guessed before the update on
  // the pages this station keeps, so that the update itself reads afresh
  // only the few entries that confirm the place instead of walking the
  // chain again. Outside an update.
  std::optional<DBP> GuessPlace(const StoredName& name);
  // The entry the walk for `name` starts from: the letter index's, or the
  // cursor's last insert when that went with the same start and is still
  // linked. `existing` is the entry being placed again (never a start).
  DBP WalkStart(DBP existing, const StoredName& name, DBP* letter_start);
  EngineError UndoAdd(DBP entry, DBP remembered, bool mailbox_made, EngineError result);
  // Stores the password in the mailbox file of `number`, marked expired
  // when the login policy says passwords the post office sets expire.
  EngineError StoreNewPassword(std::int32_t number, std::string_view password);

  // Addresses.
  EngineError CheckAddressText(DBP entry, std::string_view text);
  EngineError SetEntryAddress(DBP entry, std::string_view text);
  EngineError SettleMailboxAfterAddress(DBP entry);
  void StoreComment(DBP entry, std::string_view comment);
  // The text that gives the address (as the directory shows it,
  // ShownAddress) back to SetEntryAddress.
  std::string RebuildAddress(const DirectoryEntry& entry);

  // Steps of ChangeLocationKind and DeleteEntry.
  EngineError RebuildUnderKind(const DirectoryEntry& entry, char letter);
  void ForgetOnBoards(std::int32_t number);
  void ClearEntryNumber(DBP entry, std::int32_t number);
  void UnlinkDependants(const DirectoryEntry& deleted);
  void KeepMailbox(const DirectoryEntry& deleted);
  void Record(DBP entry, bool rename);
  void AddPurgeFlags(std::uint32_t flags);

  Session& session_;
  PageTable& dirvault_;
  DBP& current_;
  InsertHint& hint_;
};

// The steps at the end of a post-office log-in, in this order: the list
// clean-up after deletions and renames (with the session's purge flags),
// then the release of every user number that a deletion queued.
// PurgeDeletedEntry walks every public mailing list, bulletin board and
// private mailing list that the flags concern and removes the participants
// whose entry is gone (and, after renames, puts back those whose name
// changed, under the new name); after a post office was renamed, deleted or
// added, plain remote addresses that now name an entry are linked to it.
void PurgeDeletedEntry(Session& session, std::uint32_t purge_flags);
void FreeUserNumber(Session& session, std::int32_t number);

}  // namespace po
