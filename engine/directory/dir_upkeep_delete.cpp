// Deleting directory entries.

#include <vector>

#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep.h"
#include "engine/directory/dir_upkeep_address.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/dir_upkeep_counts.h"
#include "engine/directory/dir_upkeep_mailbox.h"
#include "engine/directory/dir_upkeep_remote_chain.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/location_record.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"
#include "engine/lists/titled_record.h"

namespace po {
namespace {

constexpr std::uint32_t kReadPointerSize = 2;

}  // namespace

EngineError DirUpkeep::DeleteEntry(bool full) {
  DirectoryEntry entry;
  if (!LoadCurrent(&entry)) return err::kFailure;
  {
    UpdateScope update(dirvault_);
    if (entry.user_number == static_cast<std::int32_t>(dirvault_.ReadLong(header::kAdministrator))) {
      update.Commit();
      return err::kOk;  // the administrator's own entry stays
    }
    if (!session_.QueueDeletedUser(static_cast<std::uint32_t>(entry.user_number))) {
      update.Commit();
      return err::kFailure;
    }
    ClearEntryNumber(current_, entry.user_number);
    upkeep::AdjustEntryCount(dirvault_, -1);
    if (!entry.IsLocal()) upkeep::AdjustRemoteCount(dirvault_, -1);
    if (entry.IsPostOffice()) upkeep::AdjustPostOfficeCount(dirvault_, -1);
    WriteFlags(current_, entry.flags | entry_flag::kDeleted);
    upkeep::DirectoryChain(dirvault_).Unlink(current_);
    if (full) ForgetOnBoards(entry.user_number);
    update.Commit();
  }
  if (!full) return err::kOk;

  AddPurgeFlags(entry.IsPostOffice() ? purge_flag::kPostOfficeDeleted : purge_flag::kEntryDeleted);
  if (upkeep::DeleteMailbox(session_, entry.user_number) != err::kOk) KeepMailbox(entry);
  if (!entry.IsLocal()) {
    UpdateScope update(dirvault_);
    upkeep::RemoteChain(dirvault_).Remove(entry.user_number);
    update.Commit();
  }
  if (entry.IsPostOffice() || (entry.flags & entry_flag::kLinkedTo) != 0) UnlinkDependants(entry);
  Record(current_, false);
  return err::kOk;
}

// The mailbox of a deleted entry still holds what could not be released:
// the file stays, the entry is marked as having kept it, and its number is
// never freed, so that no new user's mailbox is made over it.
void DirUpkeep::KeepMailbox(const DirectoryEntry& deleted) {
  UpdateScope update(dirvault_);
  WriteFlags(current_, deleted.flags | entry_flag::kDeleted | entry_flag::kMailboxKept);
  update.Commit();
  session_.WithdrawDeletedUser(static_cast<std::uint32_t>(deleted.user_number));
}

// The entry-number table (and the three-level table where it applies)
// forgets the number.
void DirUpkeep::ClearEntryNumber(DBP entry, std::int32_t number) {
  PageTableStore store(dirvault_);
  const DBP slots[] = {
      FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, number, store),
      FindTableEntry(header::kEntryNumberTable, 4, number, store),
  };
  for (DBP slot : slots) {
    if (slot != 0 && dirvault_.ReadLong(slot) == entry) dirvault_.WriteLong(slot, 0);
  }
}

// Every bulletin board forgets how far the user had read.
void DirUpkeep::ForgetOnBoards(std::int32_t number) {
  PageTableStore store(dirvault_);
  std::uint32_t bound = dirvault_.Length() / TitledRecord::kSize + 1;
  for (DBP board = dirvault_.ReadLong(header::kFirstTitled); board != 0; board = dirvault_.ReadLong(board)) {
    if (!DbPage::FitsInPage(board, TitledRecord::kSize) || --bound == 0) {
      Session::Fail(&session_, err::kBadRecordId);
    }
    const DBP pointer = FindTableEntry(board + titled_field::kReadPointers, kReadPointerSize, number, store);
    if (pointer != 0 && dirvault_.ReadWord(pointer) != 0) dirvault_.WriteWord(pointer, 0);
  }
}

// The entries that linked to a deleted post office or entry become plain
// remote entries addressed by its name (and their own address text).
void DirUpkeep::UnlinkDependants(const DirectoryEntry& deleted) {
  const std::string name = upkeep::LoadEntryName(dirvault_, deleted).FirstLast();
  std::vector<DBP> dependants;
  std::uint32_t bound = EntryWalkLimit(dirvault_);
  for (DBP at = dirvault_.ReadLong(header::kFirstEntry); at != 0; --bound) {
    if (bound == 0) Session::Fail(&session_, err::kBadRecordId);  // the chain loops
    const DirectoryEntry entry = upkeep::LoadEntry(dirvault_, at);
    if ((entry.flags & entry_flag::kHasLocation) != 0 && (entry.flags & upkeep::kLinkKinds) != 0) {
      std::optional<LocationRecord> location = ReadLocation(dirvault_, entry);
      if (location && location->linked_number == deleted.user_number) dependants.push_back(at);
    }
    at = entry.next;
  }
  for (DBP at : dependants) {
    const DirectoryEntry entry = upkeep::LoadEntry(dirvault_, at);
    std::optional<LocationRecord> location = ReadLocation(dirvault_, entry);
    const std::string address = upkeep::NameWithAddress(name, location ? ReadAddress(dirvault_, *location) : "");
    std::uint16_t flags = entry.flags & upkeep::kKeptByUnlinking;
    if ((entry.flags & entry_flag::kNoMailbox) != 0 &&
        upkeep::CreateMailbox(session_, entry.user_number) != err::kOk) {
      flags |= entry_flag::kNoMailbox;  // still without a file
    }
    UpdateScope update(dirvault_);
    upkeep::WriteLocation(dirvault_, at, flags, address, 0);
    update.Commit();
    Record(at, false);
  }
}

}  // namespace po
