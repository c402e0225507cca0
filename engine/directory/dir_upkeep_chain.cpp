/*
 * Keeps directory entries in a doubly linked chain sorted by name, with a hashed name index and a
 * letter index beside it. InsertionPosition or GuessInsertionPosition gives the entry to insert
 * after, IsInsertionPosition tests such an answer, and Link then enters the new entry in the chain
 * and both indexes; Unlink takes it out of them again. The Load functions and the chain changes
 * treat a damaged record as fatal through Session::Fail, while the guess and the test report it in
 * their result.
 */
#include "engine/directory/dir_upkeep_chain.h"

#include <array>

#include "engine/storage/block_table.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep_counts.h"
#include "engine/directory/directory_lookup.h"
#include "engine/directory/letter_index.h"
#include "engine/directory/name_index.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"
#include "engine/base/text_helpers.h"

namespace po::upkeep {
namespace {

// Fields of a directory entry that the chain links through.
constexpr DBP kNextField = 0;
// Byte offset in the stored entry, as above. With the next link at offset 0, the head link can
// stand in for a predecessor wherever `position + kNextField` is read or written.
constexpr DBP kPreviousField = 34;


// True when the first `level` + 1 characters of both texts fall into the
// same letter-index slots.
bool SamePathUpTo(std::string_view a, std::string_view b, std::size_t level) {
  if (a.size() <= level || b.size() <= level) return false;
  for (std::size_t i = 0; i <= level; ++i) {
    if (LetterSlot(a[i]) != LetterSlot(b[i])) return false;
  }
  return true;
}

// The letter-index path of a name: its last-first form with the zero that
// ends it (a character below 'A', which ends every path).
std::string IndexPath(const StoredName& name) { return name.LastFirst() + '\0'; }

}  // namespace

// A strict order that ignores ASCII case: equal names sort before neither, and a prefix comes
// first, so ANN precedes Anna. The searches rely on this to put a new entry behind those of the
// same name.
bool NameSortsBefore(std::string_view name, std::string_view other) {
  const std::size_t n = std::min(name.size(), other.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char a = AsciiUpper(static_cast<unsigned char>(name[i]));
    const unsigned char b = AsciiUpper(static_cast<unsigned char>(other[i]));
    if (a != b) return a < b;
  }
  return name.size() < other.size();
}

DirectoryEntry LoadEntry(PageTable& dirvault, DBP dbp) {
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault, dbp);
  // Session::Fail must not return, because the empty optional would be dereferenced next.
  // LoadEntryName depends on the same.
  if (!entry) Session::Fail(dirvault.session(), err::kBadRecordId);
  return *entry;
}

// Writes the whole record, links included. A copy loaded before a chain change would put the old
// next and previous back, so load the entry again after such a change.
void StoreEntry(PageTable& dirvault, DBP dbp, const DirectoryEntry& entry) {
  std::array<std::uint8_t, DirectoryEntry::kSize> bytes;
  entry.Encode(bytes.data());
  if (!WriteRecord(dirvault, dbp, bytes.size(), bytes.data())) Session::Fail(dirvault.session(), err::kBadRecordId);
}

StoredName LoadEntryName(PageTable& dirvault, const DirectoryEntry& entry) {
  std::optional<StoredName> name = ReadEntryName(dirvault, entry);
  if (!name) Session::Fail(dirvault.session(), err::kBadRecordId);
  return *name;
}

// An entry's own links do not prove membership, since UnlinkFromChain leaves them as they were.
// The predecessor, or the header for the first entry, must point back to it.
bool IsLinkedEntry(PageTable& dirvault, DBP dbp) {
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault, dbp);
  if (!entry || (entry->flags & entry_flag::kDeleted) != 0) return false;
  if (entry->previous == kDirectoryHeadLink) return dirvault.ReadLong(header::kFirstEntry) == dbp;
  std::optional<DirectoryEntry> previous = ReadEntry(dirvault, entry->previous);
  return previous && previous->next == dbp;
}

// `start` is a hint that shortens the walk. In ADAMS, BAKER, CLARK, a second BAKER started at
// CLARK steps back once, then stops because CLARK sorts after it; the result is the existing
// BAKER. An empty chain, or a name before the first entry, gives the head link.
DBP DirectoryChain::InsertionPosition(const StoredName& name, DBP start) {
  DBP at = start != 0 ? start : dirvault_.ReadLong(header::kFirstEntry);
  if (at == 0) return kDirectoryHeadLink;
  const std::string& key = name.bytes();
  // One allowance covers both directions. Using it up means the links run in a loop.
  std::uint32_t steps = EntryWalkLimit(dirvault_);
  DirectoryEntry entry = LoadEntry(dirvault_, at);
  // Back while the name sorts before the entry, then forward past every
  // entry that does not sort after it.
  while (NameSortsBefore(key, LoadEntryName(dirvault_, entry).bytes())) {
    if (entry.previous == kDirectoryHeadLink) return kDirectoryHeadLink;
    if (--steps == 0) Damaged();
    at = entry.previous;
    entry = LoadEntry(dirvault_, at);
  }
  while (entry.next != 0) {
    const DirectoryEntry next = LoadEntry(dirvault_, entry.next);
    if (NameSortsBefore(key, LoadEntryName(dirvault_, next).bytes())) break;
    if (--steps == 0) Damaged();
    at = entry.next;
    entry = next;
  }
  return at;
}

// The same walk as InsertionPosition, but an unreadable entry or name, or too many steps, gives
// nullopt instead of failing the session.
std::optional<DBP> DirectoryChain::GuessInsertionPosition(const StoredName& name, DBP start) {
  DBP at = start != 0 ? start : dirvault_.ReadLong(header::kFirstEntry);
  if (at == 0) return kDirectoryHeadLink;
  const std::string& key = name.bytes();
  std::uint32_t steps = EntryWalkLimit(dirvault_);
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault_, at);
  std::optional<StoredName> entry_name = entry ? ReadEntryName(dirvault_, *entry) : std::nullopt;
  if (!entry_name) return std::nullopt;
  while (NameSortsBefore(key, entry_name->bytes())) {
    if (entry->previous == kDirectoryHeadLink) return kDirectoryHeadLink;
    if (--steps == 0) return std::nullopt;
    at = entry->previous;
    entry = ReadEntry(dirvault_, at);
    entry_name = entry ? ReadEntryName(dirvault_, *entry) : std::nullopt;
    if (!entry_name) return std::nullopt;
  }
  while (entry->next != 0) {
    const std::optional<DirectoryEntry> next = ReadEntry(dirvault_, entry->next);
    const std::optional<StoredName> next_name = next ? ReadEntryName(dirvault_, *next) : std::nullopt;
    if (!next_name) return std::nullopt;
    if (NameSortsBefore(key, next_name->bytes())) break;
    if (--steps == 0) return std::nullopt;
    at = entry->next;
    entry = next;
  }
  return at;
}

// Looks at the two neighbours alone, so it depends on the chain being sorted. After BAKER and
// before CLARK, BATES fits but COLE does not. Among equal names just the last one is accepted, as
// the successor must sort strictly after the name.
bool DirectoryChain::IsInsertionPosition(DBP position, const StoredName& name) {
  const std::string& key = name.bytes();
  DBP successor = 0;
  if (position == kDirectoryHeadLink) {
    successor = dirvault_.ReadLong(header::kFirstEntry);
  } else {
    // A position found earlier may since have been deleted or unlinked.
    if (!IsLinkedEntry(dirvault_, position)) return false;
    const std::optional<DirectoryEntry> entry = ReadEntry(dirvault_, position);
    const std::optional<StoredName> entry_name = entry ? ReadEntryName(dirvault_, *entry) : std::nullopt;
    if (!entry_name || NameSortsBefore(key, entry_name->bytes())) return false;
    successor = entry->next;
  }
  if (successor == 0) return true;
  const std::optional<DirectoryEntry> next = ReadEntry(dirvault_, successor);
  const std::optional<StoredName> next_name = next ? ReadEntryName(dirvault_, *next) : std::nullopt;
  return next_name && NameSortsBefore(key, next_name->bytes());
}

// The entry and its name must already be stored, and `position` must be right for the name: the
// order is not checked here.
void DirectoryChain::Link(DBP entry, const StoredName& name, DBP position) {
  LinkInChain(entry, position);
  AddToNameIndex(entry, name);
  AddToLetterIndex(entry, name);
}

// Reads the name and successor first, as both indexes are searched by the stored name. To rename
// an entry, unlink it before its name changes.
void DirectoryChain::Unlink(DBP entry) {
  const DirectoryEntry record = LoadEntry(dirvault_, entry);
  const StoredName name = LoadEntryName(dirvault_, record);
  RemoveFromNameIndex(entry, name);
  RemoveFromLetterIndex(entry, name, record.next);
  UnlinkFromChain(entry, record);
}

void DirectoryChain::LinkInChain(DBP entry, DBP position) {
  // Both neighbours are checked before the first write, so damage found here leaves the chain as
  // it was.
  if (position != kDirectoryHeadLink && !ReadEntry(dirvault_, position)) Damaged();
  const DBP successor = dirvault_.ReadLong(position + kNextField);
  if (successor != 0 && !ReadEntry(dirvault_, successor)) Damaged();
  DirectoryEntry record = LoadEntry(dirvault_, entry);
  record.next = successor;
  record.previous = position;
  // The entry gets its own links before its neighbours are pointed at it.
  StoreEntry(dirvault_, entry, record);
  dirvault_.WriteLong(position + kNextField, entry);
  if (successor != 0) {
    dirvault_.WriteLong(successor + kPreviousField, entry);
  } else {
    SetLastEntry(entry);
  }
}

void DirectoryChain::UnlinkFromChain(DBP entry, const DirectoryEntry& record) {
  const DBP previous = record.previous;
  if (previous != kDirectoryHeadLink && !ReadEntry(dirvault_, previous)) Damaged();
  // The predecessor must still lead to this entry; otherwise the write below would cut other
  // entries out of the chain.
  if (dirvault_.ReadLong(previous + kNextField) != entry) Damaged();
  if (record.next != 0 && !ReadEntry(dirvault_, record.next)) Damaged();
  dirvault_.WriteLong(previous + kNextField, record.next);
  if (record.next != 0) {
    dirvault_.WriteLong(record.next + kPreviousField, previous);
  } else {
    // The last entry's predecessor becomes the last; the head link is no
    // entry, so an emptied chain has none.
    SetLastEntry(previous == kDirectoryHeadLink ? 0 : previous);
  }
}

// The last entry is held in the first long of the post office record. Without such a record there
// is nothing to update.
void DirectoryChain::SetLastEntry(DBP entry) {
  const DBP record = PostOfficeRecordOf(dirvault_);
  if (record != 0) dirvault_.WriteLong(record, entry);
}

void DirectoryChain::AddToNameIndex(DBP entry, const StoredName& name) {
  using namespace name_index;
  const std::uint16_t buckets = dirvault_.ReadWord(header::kNameBucketCount);
  if (buckets == 0) return;  // a post office without a name index
  PageTableStore store(dirvault_);
  const std::uint16_t hash = NameIndexHash(name);
  const DBP bucket = GetTableEntry(header::kNameBucketTable, kBucketSize, BucketOf(hash, buckets), store);
  const std::uint32_t used = dirvault_.ReadLong(bucket + kBucketUsed);
  // Every slot took six bytes of the file: a larger count is damage, and
  // would make the table grow without end.
  if (used >= dirvault_.Length() / kSlotSize) Damaged();
  // Slots count from 1: with 5 used, the new one is number 6 and the count becomes 6.
  const DBP slot = GetTableEntry(bucket + kBucketRoot, kSlotSize, static_cast<std::int32_t>(used + 1), store);
  dirvault_.WriteWord(slot + kSlotHash, hash);
  dirvault_.WriteLong(slot + kSlotEntry, entry);
  dirvault_.WriteLong(bucket + kBucketUsed, used + 1);
}

void DirectoryChain::RemoveFromNameIndex(DBP entry, const StoredName& name) {
  using namespace name_index;
  const std::uint16_t buckets = dirvault_.ReadWord(header::kNameBucketCount);
  if (buckets == 0) return;
  PageTableStore store(dirvault_);
  const DBP bucket = FindTableEntry(header::kNameBucketTable, kBucketSize, BucketOf(NameIndexHash(name), buckets), store);
  if (bucket == 0) return;
  TableCursor slots(store, bucket + kBucketRoot, kSlotSize, TableCursor::Missing::kStop);
  for (DBP slot = slots.Next(); slot != 0; slot = slots.Next()) {
    // The slot is emptied but the used count stays. With 3 used and slot 2 cleared, a count of 2
    // would make the next addition overwrite slot 3. The loop runs on, so further slots naming the
    // entry are cleared too.
    if (dirvault_.ReadLong(slot + kSlotEntry) != entry) continue;
    dirvault_.WriteWord(slot + kSlotHash, 0);
    dirvault_.WriteLong(slot + kSlotEntry, 0);
  }
}

bool DirectoryChain::EntrySortsAfter(DBP other, const StoredName& name) {
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault_, other);
  if (!entry) return true;  // a link that names no entry is replaced
  std::optional<StoredName> other_name = ReadEntryName(dirvault_, *entry);
  // An equal name does not sort after, so the earlier of two equal entries keeps the link,
  // matching their order in the chain.
  return !other_name || NameSortsBefore(name.bytes(), other_name->bytes());
}

// The letter index is an aid to searching: the engine follows its existing
// nodes and keeps their first-entry links, but never makes a node. A node
// that cannot lie where its link says ends the walk.
void DirectoryChain::WalkLetterPath(const std::string& path, const LetterSlotVisit& visit) {
  DBP node = dirvault_.ReadLong(header::kLetterIndexRoot);
  for (std::size_t depth = 0; depth < path.size() && node != 0; ++depth) {
    const int s = LetterSlot(path[depth]);
    if (s < 0) break;
    const std::optional<LetterNode> slots = ReadLetterNode(dirvault_, node);
    if (!slots) break;
    // The visitor gets the place of the first-entry link and may rewrite it; the child followed
    // next comes from the node as read beforehand.
    visit(depth, s, FirstEntryLink(node, s), (*slots)[s].first_entry);
    node = (*slots)[s].child;
  }
}

void DirectoryChain::AddToLetterIndex(DBP entry, const StoredName& name) {
  // At every node reached, the link is to name the first entry below it in the chain: where it
  // names SMITH, adding SANDERS replaces it, while adding SNOW leaves it.
  WalkLetterPath(IndexPath(name), [&](std::size_t, int, DBP link, DBP first) {
    if (first == 0 || EntrySortsAfter(first, name)) dirvault_.WriteLong(link, entry);
  });
}

void DirectoryChain::RemoveFromLetterIndex(DBP entry, const StoredName& name, DBP successor) {
  const std::string path = IndexPath(name);
  // Stays empty when the successor or its name cannot be read, and SamePathUpTo then answers
  // false.
  std::string successor_path;
  if (std::optional<DirectoryEntry> next = ReadEntry(dirvault_, successor)) {
    if (std::optional<StoredName> next_name = ReadEntryName(dirvault_, *next)) successor_path = IndexPath(*next_name);
  }
  WalkLetterPath(path, [&](std::size_t depth, int s, DBP link, DBP first) {
    // A link to another entry stays valid when this one goes.
    if (first != entry) return;
    // The successor takes the place when it still lies under this node.
    const bool keeps_path = s == letter_index::kSlotAboveZ ? successor != 0 : SamePathUpTo(path, successor_path, depth);
    dirvault_.WriteLong(link, keeps_path ? successor : 0);
  });
}

// Callers carry on as if their check had passed, so this must not return.
void DirectoryChain::Damaged() { Session::Fail(dirvault_.session(), err::kBadRecordId); }

}  // namespace po::upkeep
