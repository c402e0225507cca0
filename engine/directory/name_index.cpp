/*
 * Resolves a name to its directory entry in two stages. The hash selects one bucket and discards
 * most of its slots cheaply; for a slot whose hash agrees, the entry and its stored name are read
 * and compared. Nothing is written here.
 */
#include "engine/directory/name_index.h"

#include <algorithm>

#include "engine/storage/block_table.h"
#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/directory/directory_lookup.h"
#include "engine/storage/name_hash.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"

namespace po {
namespace {

// True when the slot's entry carries the name.
bool EntryHasName(PageTable& dirvault, DBP entry_dbp, const StoredName& name) {
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault, entry_dbp);
  // A different stored length rules the entry out before its name has to be read.
  if (!entry || entry->name_length != name.length()) return false;
  std::optional<StoredName> stored = ReadEntryName(dirvault, *entry);
  return stored && StoredNamesMatch(*stored, name);
}

}  // namespace

std::uint16_t NameIndexHash(const StoredName& name) { return NameHash(name.FirstLast()); }

DBP LookupName(PageTable& dirvault, const StoredName& name) {
  using namespace name_index;
  if (name.length() == 0 || name.length() >= kNameKeyLimit) return 0;
  std::uint16_t bucket_count = dirvault.ReadWord(header::kNameBucketCount);
  if (bucket_count == 0) return 0;
  std::uint16_t hash = NameIndexHash(name);
  PageTableStore store(dirvault);
  // With 64 buckets, hash 1000 leaves remainder 40 and so goes to bucket 41.
  DBP bucket = FindTableEntry(header::kNameBucketTable, kBucketSize, BucketOf(hash, bucket_count), store);
  if (bucket == 0) return 0;
  // Slots are appended one after the other; the walk ends at the first
  // missing block.
  TableCursor slots(store, bucket + kBucketRoot, kSlotSize, TableCursor::Missing::kStop);
  for (DBP slot_dbp = slots.Next(); slot_dbp != 0; slot_dbp = slots.Next()) {
    std::uint8_t slot[kSlotSize];
    if (!ReadRecord(dirvault, slot_dbp, kSlotSize, slot)) break;
    DBP entry = LoadLe32(slot + kSlotEntry);
    // A freed slot may have live ones after it, so it is passed over and does not end the walk.
    if (entry == 0 || LoadLe16(slot + kSlotHash) != hash) continue;
    // Different names can share a hash, so a failed comparison moves on to the next slot.
    if (EntryHasName(dirvault, entry, name)) return entry;
  }
  return 0;
}

}  // namespace po
