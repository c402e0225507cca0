#pragma once
// The directory's look-up helpers over dirvault, used by the directory
// cursor, the log-in, the titled lists, the participants and the address
// lists. Every id and length they read is checked before use; a damaged
// link reads as "none", and every walk along links is bounded by the
// number of entries the file can hold, so a looping chain ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/directory/directory_entry.h"
#include "engine/directory/directory_name.h"
#include "engine/directory/location_record.h"

namespace po {

class PageTable;
class String;

std::optional<DirectoryEntry> ReadEntry(PageTable& dirvault, DBP entry);
std::optional<StoredName> ReadEntryName(PageTable& dirvault, const DirectoryEntry& entry);
// The entry's location record; nullopt when it has none or it cannot be
// read.
std::optional<LocationRecord> ReadLocation(PageTable& dirvault, const DirectoryEntry& entry);
// The entry's comment text, empty when it has none.
std::string ReadComment(PageTable& dirvault, const DirectoryEntry& entry);
// The location record's address text, empty when there is none.
std::string ReadAddress(PageTable& dirvault, const LocationRecord& location);
// The address as the directory shows it (attribute 0x1000:5): for an entry
// linked to another, that entry's name in the last-first form; else the
// address text. Empty when there is none or it cannot be read.
std::string ShownAddress(PageTable& dirvault, const DirectoryEntry& entry);

// The most entries dirvault can hold now: the bound of every walk.
std::uint32_t EntryWalkLimit(PageTable& dirvault);

// The post office's own name (header bytes 54 and 56) as a stored name;
// nullopt when it cannot be read.
std::optional<StoredName> PostOfficeOwnName(PageTable& dirvault);
// True when the stored name has the length of the post office's own name
// and matches it in either name order.
bool IsPostOfficeName(PageTable& dirvault, const StoredName& name);

// The entry with the user number, 0 when none (numbers <= 0 never name
// one; above 2048 the three-level table is tried first).
DBP EntryByNumber(PageTable& dirvault, std::int32_t number);
std::uint16_t GetEntryFlags(PageTable& dirvault, DBP entry);
// For an alias or an entry reached through a hub that has a location
// record: the entry it links to; else 0.
DBP GetLinkedEntry(PageTable& dirvault, DBP entry);
// The post office an entry leads to: links are followed until a post-office
// entry is reached; 0 when the chain ends first.
DBP FindRoutePostOffice(PageTable& dirvault, DBP entry);
// Follows the links of an alias while they reach aliases; the first entry
// that is not one, or 0 when the chain ends or reaches a post office.
DBP ResolveAlias(PageTable& dirvault, DBP entry);
// Sets `out` to the entry's name in the first-last form; returns the
// stored name length (0 when the entry cannot be read).
std::size_t GetEntryName(PageTable& dirvault, DBP entry, String& out);

// The entry where a search for the stored-form key starts: the deepest
// first-entry link of the letter index along the key's characters, or the
// first entry of the chain.
DBP LetterIndexStart(PageTable& dirvault, std::string_view key);

}  // namespace po
