#pragma once
// The directory's counts, kept by its upkeep. The entries and the remote
// entries (remote users, post offices and aliases) are each counted by a
// 16-bit word of dirvault's header plus a 32-bit long of the post office
// record for what lies above 65,535; the post offices by the plain header
// word at 88. Every change needs an update of dirvault in progress.

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class PageTable;

namespace upkeep {

// A count as it is stored: the header word and the post office record's
// long above it.
struct SplitCount {
  std::uint16_t word = 0;
  std::uint32_t above = 0;
};

// Totals are held between 0 and this.
inline constexpr std::int64_t kCountCeiling = 493214;
// Adding a remote entry when there are already more than this many is the
// fatal -43.
inline constexpr std::int64_t kMostRemotesBeforeAdd = 493213;
// Adding a post office when the count word holds this is the fatal -44.
inline constexpr std::uint16_t kPostOfficeCountFull = 0xFFFF;

// word + above + delta, held between 0 and kCountCeiling, split again: up
// to 65,535 in the word alone, beyond it the word 65,535 and the rest above.
SplitCount AdjustedCount(SplitCount stored, std::int64_t delta);

// The totals now (header word plus the post office record's long; the long
// counts as 0 when the record cannot be read).
std::int64_t EntryCount(PageTable& dirvault);
std::int64_t RemoteCount(PageTable& dirvault);
std::uint16_t PostOfficeCount(PageTable& dirvault);

void AdjustEntryCount(PageTable& dirvault, std::int64_t delta);
void AdjustRemoteCount(PageTable& dirvault, std::int64_t delta);
// Lowering stops at 0.
void AdjustPostOfficeCount(PageTable& dirvault, int delta);

// DBP of the post office record, 0 when the header names none that fits.
DBP PostOfficeRecordOf(PageTable& dirvault);

}  // namespace upkeep
}  // namespace po
