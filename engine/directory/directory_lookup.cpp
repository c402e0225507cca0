/*
 * Reads entries, names, location records and texts out of dirvault and follows the links between
 * entries. ReadEntry supplies the decoded entry that the name, location and comment readers take
 * their ids and lengths from. A link is stored as a user number, so one hop goes from the entry to
 * its location record, then through EntryByNumber to the next entry. Failed reads come back as
 * nullopt, 0 or an empty text.
 */
#include "engine/directory/directory_lookup.h"

#include <array>

#include "engine/storage/block_table.h"
#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/directory/letter_index.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/base/string.h"

namespace po {

std::optional<DirectoryEntry> ReadEntry(PageTable& dirvault, DBP entry) {
  std::array<std::uint8_t, DirectoryEntry::kSize> bytes;
  // The buffer starts uninitialised, so it may be decoded after a successful read but not before.
  if (!ReadRecord(dirvault, entry, bytes.size(), bytes.data())) return std::nullopt;
  return DirectoryEntry::Decode(bytes.data());
}

std::optional<StoredName> ReadEntryName(PageTable& dirvault, const DirectoryEntry& entry) {
  std::optional<std::string> bytes = ReadStoredBytes(dirvault, entry.name, entry.name_length);
  if (!bytes) return std::nullopt;
  return StoredName(std::move(*bytes));
}

std::optional<LocationRecord> ReadLocation(PageTable& dirvault, const DirectoryEntry& entry) {
  if (entry.location == 0) return std::nullopt;
  std::array<std::uint8_t, LocationRecord::kSize> bytes;
  if (!ReadRecord(dirvault, entry.location, bytes.size(), bytes.data())) return std::nullopt;
  return LocationRecord::Decode(bytes.data());
}

std::string ReadComment(PageTable& dirvault, const DirectoryEntry& entry) {
  return ReadStoredText(dirvault, entry.comment, entry.comment_length);
}

std::string ReadAddress(PageTable& dirvault, const LocationRecord& location) {
  return ReadStoredText(dirvault, location.address, location.address_length);
}

std::string ShownAddress(PageTable& dirvault, const DirectoryEntry& entry) {
  std::optional<LocationRecord> location = ReadLocation(dirvault, entry);
  if (!location) return {};
  // For a linked entry the record's own address text is not used, even as a fallback: if the
  // linked entry or its name cannot be read, the result is empty.
  if (location->IsLinked()) {
    std::optional<DirectoryEntry> linked = ReadEntry(dirvault, EntryByNumber(dirvault, location->linked_number));
    if (!linked) return {};
    std::optional<StoredName> name = ReadEntryName(dirvault, *linked);
    return name ? name->LastFirst() : std::string();
  }
  return ReadAddress(dirvault, *location);
}

// The division rounds down and the added one keeps the limit above zero: 3800 bytes give 101, and
// a file shorter than one entry gives 1.
std::uint32_t EntryWalkLimit(PageTable& dirvault) { return dirvault.Length() / DirectoryEntry::kSize + 1; }

std::optional<StoredName> PostOfficeOwnName(PageTable& dirvault) {
  std::uint16_t length = dirvault.ReadWord(header::kNameLength);
  std::optional<std::string> bytes = ReadStoredBytes(dirvault, dirvault.ReadLong(header::kName), length);
  if (!bytes) return std::nullopt;
  return StoredName(std::move(*bytes));
}

bool IsPostOfficeName(PageTable& dirvault, const StoredName& name) {
  std::optional<StoredName> own = PostOfficeOwnName(dirvault);
  return own && StoredNamesMatch(*own, name);
}

DBP EntryByNumber(PageTable& dirvault, std::int32_t number) {
  if (number <= 0) return 0;
  PageTableStore store(dirvault);
  // The table yields the place of a four-byte slot, not the entry itself. The slot is then read to
  // get the entry's DBP, and a slot holding 0 also means no such entry.
  DBP slot = FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, number, store);
  std::uint8_t bytes[4];
  if (slot == 0 || !ReadRecord(dirvault, slot, sizeof bytes, bytes)) return 0;
  return LoadLe32(bytes);
}

std::uint16_t GetEntryFlags(PageTable& dirvault, DBP entry) {
  std::optional<DirectoryEntry> e = ReadEntry(dirvault, entry);
  // An unreadable entry gives 0, the same value as an entry without flags; call ReadEntry where
  // the two must be told apart.
  return e ? e->flags : 0;
}

DBP GetLinkedEntry(PageTable& dirvault, DBP entry) {
  std::optional<DirectoryEntry> e = ReadEntry(dirvault, entry);
  // Either flag is enough. The linked number alone decides the result, since IsLinked is not asked
  // here, and a number of 0 or less ends the chain in EntryByNumber.
  if (!e || (e->flags & (entry_flag::kAlias | entry_flag::kViaHub)) == 0) return 0;
  std::optional<LocationRecord> location = ReadLocation(dirvault, *e);
  return location ? EntryByNumber(dirvault, location->linked_number) : 0;
}

DBP FindRoutePostOffice(PageTable& dirvault, DBP entry) {
  std::uint32_t limit = EntryWalkLimit(dirvault);
  // The walk begins at the linked entry, so the flags of the starting entry itself are not tested
  // for a post office. Each hop uses up one of the limit, and a loop without a post office ends in
  // 0.
  for (DBP at = GetLinkedEntry(dirvault, entry); at != 0 && limit > 0; at = GetLinkedEntry(dirvault, at), --limit) {
    if ((GetEntryFlags(dirvault, at) & entry_flag::kPostOffice) != 0) return at;
  }
  return 0;
}

DBP ResolveAlias(PageTable& dirvault, DBP entry) {
  std::uint32_t limit = EntryWalkLimit(dirvault);
  for (DBP at = GetLinkedEntry(dirvault, entry); at != 0 && limit > 0; at = GetLinkedEntry(dirvault, at), --limit) {
    std::uint16_t flags = GetEntryFlags(dirvault, at);
    // This test comes before the alias test, so an entry with both flags ends the walk with 0. For
    // alias A linking to alias B linking to user C, B is passed over and C is returned.
    if ((flags & entry_flag::kPostOffice) != 0) return 0;
    if ((flags & entry_flag::kAlias) == 0) return at;
  }
  return 0;
}

std::size_t GetEntryName(PageTable& dirvault, DBP entry, String& out) {
  std::optional<DirectoryEntry> e = ReadEntry(dirvault, entry);
  if (!e) return 0;
  std::optional<StoredName> name = ReadEntryName(dirvault, *e);
  if (!name) return 0;
  // `out` is changed only after both reads succeed. For "Smith\0John\0" it becomes "John Smith",
  // 10 characters, while the returned stored length is 11.
  out = String(name->FirstLast().c_str());
  return name->length();
}

namespace {

// The slot nearest to `s` that has a first entry: upwards from s first,
// then downwards from s - 1; -1 when none has.
int NearestFilledSlot(const LetterNode& slots, int s) {
  for (int j = s; j < static_cast<int>(letter_index::kSlots); ++j) {
    if (slots[j].first_entry != 0) return j;
  }
  for (int j = s - 1; j >= 0; --j) {
    if (slots[j].first_entry != 0) return j;
  }
  return -1;
}

}  // namespace

DBP LetterIndexStart(PageTable& dirvault, std::string_view key) {
  // The chain's first entry is the fallback; each level of the index that has a filled slot
  // replaces it with a closer start.
  DBP result = dirvault.ReadLong(header::kFirstEntry);
  DBP node = dirvault.ReadLong(header::kLetterIndexRoot);
  // One node per character of the key at most, so the walk ends.
  for (char c : key) {
    if (node == 0) break;
    int s = LetterSlot(c);
    if (s < 0) break;
    auto slots = ReadLetterNode(dirvault, node);
    if (!slots) break;
    int j = NearestFilledSlot(*slots, s);
    if (j >= 0) result = (*slots)[j].first_entry;
    // Going deeper makes sense only when the character's own slot was filled. If S is empty and T
    // is the nearest filled slot, T's first entry is the start, but T's child says nothing about
    // names in S. The slot above Z gathers many different bytes, so it is not followed further
    // either.
    if (j != s || s == letter_index::kSlotAboveZ) break;
    node = (*slots)[s].child;
  }
  return result;
}

}  // namespace po
