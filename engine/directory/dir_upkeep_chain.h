#pragma once
// The directory chain and its two indexes as the upkeep changes them: the
// place of a name in the chain, linking an entry in (chain, hashed name
// index, letter index) and taking it out again. Every call needs an update
// of dirvault in progress. Links read from the file are checked before use;
// a chain or index that does not hold together ends the operation with the
// fatal -27, whose unwinding drops the update's changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/directory/directory_entry.h"
#include "engine/directory/directory_name.h"

namespace po {

class PageTable;

namespace upkeep {

// The name order of the chain: stored names compared byte by byte with the
// ASCII letters upper-cased and the bytes unsigned, a proper prefix first.
// True when `name` sorts before `other`.
bool NameSortsBefore(std::string_view name, std::string_view other);

// The entry at `dbp`, which must be readable (fatal -27 otherwise).
DirectoryEntry LoadEntry(PageTable& dirvault, DBP dbp);
// Writes the 38 bytes of `entry` at `dbp` (inside an update).
void StoreEntry(PageTable& dirvault, DBP dbp, const DirectoryEntry& entry);
// The entry's stored name (fatal -27 when it cannot be read).
StoredName LoadEntryName(PageTable& dirvault, const DirectoryEntry& entry);

// True when the entry is a live member of the chain: not deleted, and its
// predecessor (or the head link) names it.
bool IsLinkedEntry(PageTable& dirvault, DBP dbp);

class DirectoryChain {
 public:
  explicit DirectoryChain(PageTable& dirvault) : dirvault_(dirvault) {}

  // The DBP after which an entry named `name` goes (its next link is at
  // offset 0 there), or the head link 10 when it becomes the first. The
  // walk starts at `start` (an entry of the chain; 0 for the first entry)
  // and moves back, then forward.
  DBP InsertionPosition(const StoredName& name, DBP start);
  // The same walk without a fatal end: nullopt where a link cannot be
  // read or the walk runs too long. For a guess on pages that may be out of
  // date (PageTable::BeginGuess); the result must pass IsInsertionPosition
  // inside the update before it is used.
  std::optional<DBP> GuessInsertionPosition(const StoredName& name, DBP start);
  // True when `position` is where an entry named `name` goes in the chain
  // as it is now: the head link with the first entry sorting after the
  // name (or no entry at all), or a linked entry whose name does not sort
  // after it and whose successor's name does (or that has none). In a
  // chain in name order that is the one place InsertionPosition finds.
  bool IsInsertionPosition(DBP position, const StoredName& name);

  // Links the entry at `entry`, whose stored name is `name`, after
  // `position` and files it in the name index and the letter index.
  void Link(DBP entry, const StoredName& name, DBP position);

  // Takes the entry out of the chain, the name index and the letter index.
  // Its record stays where it is.
  void Unlink(DBP entry);

 private:
  void LinkInChain(DBP entry, DBP position);
  void UnlinkFromChain(DBP entry, const DirectoryEntry& record);
  void AddToNameIndex(DBP entry, const StoredName& name);
  void RemoveFromNameIndex(DBP entry, const StoredName& name);
  void AddToLetterIndex(DBP entry, const StoredName& name);
  void RemoveFromLetterIndex(DBP entry, const StoredName& name, DBP successor);
  bool EntrySortsAfter(DBP other, const StoredName& name);
  // Calls `visit` with (depth, slot number, DBP of the slot's first-entry
  // link, that link) for every node along the path that the index has.
  using LetterSlotVisit = std::function<void(std::size_t, int, DBP, DBP)>;
  void WalkLetterPath(const std::string& path, const LetterSlotVisit& visit);
  void SetLastEntry(DBP entry);
  [[noreturn]] void Damaged();

  PageTable& dirvault_;
};

}  // namespace upkeep
}  // namespace po
