#pragma once
// What a post-office log-in remembers of its directory changes for the
// directory-update text, and which entries take part in the directory
// exchange at all.
//
// The session's changed-entry list is a run of records in a buffer of
// 16,384 bytes, in the order of the changes: {long DBP of the entry}
// (4 bytes), or for a rename {long DBP with bit 31 set; word length of the
// old stored name; long DBP of the old stored name} (10 bytes). An entry
// appears at most once; its first record decides whether the old name is
// kept. A change that finds the buffer full is not recorded.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/dbp.h"
#include "engine/directory/directory_entry.h"

namespace po {

class PageTable;
class Session;

namespace upkeep {

inline constexpr std::size_t kChangedEntryBuffer = 16384;
inline constexpr std::size_t kPlainChangeSize = 4;
inline constexpr std::size_t kRenameChangeSize = 10;
// An entry's setting without a directory-exchange profile record.
inline constexpr std::uint16_t kDefaultExchangeSetting = 17;
// Bit 0 of a setting: the entry's changes go into the update text.
inline constexpr std::uint16_t kExchangeRecorded = 0x0001;
// Bits 1-3: the entry is a participant of "##Directory Updates".
inline constexpr std::uint16_t kExchangeBoardMember = 0x000E;

struct ChangedEntry {
  DBP entry = 0;
  // For a rename: the stored name before it.
  bool renamed = false;
  std::uint16_t old_name_length = 0;
  DBP old_name = 0;
};

// The records of a changed-entry list; a damaged tail is left out.
std::vector<ChangedEntry> DecodeChangedEntries(const std::vector<std::uint8_t>& buffer, std::uint32_t count);

// The entry's directory-exchange setting: its own (location record +10)
// when its flags have 0x0100 and it has a location record; else the
// defaults of the profile record of type 1 (+4 for a post office, +6 for a
// plain remote user); else 17.
std::uint16_t ExchangeSetting(PageTable& dirvault, const DirectoryEntry& entry);

// True when the post office records directory changes (type-1 profile
// record, bit 0 of its word +2) and the entry's setting has bit 0.
bool EntryQualifiesForUpdates(PageTable& dirvault, const DirectoryEntry& entry);

// Appends the entry to the session's changed-entry list: only in a
// post-office log-in whose post office mails its directory updates, for an
// entry that qualifies, when it is not listed yet and the buffer has room.
// A rename keeps the entry's present stored name as the old one. True when
// a record was appended.
bool RecordChangedEntry(Session& session, DBP entry, bool rename);

}  // namespace upkeep
}  // namespace po
