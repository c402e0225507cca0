/*
 * Finds what the post office file holds under a user number or a message slot. Both kinds share
 * one path: the three-level table is tried for large numbers, the header's two-level table serves
 * when that gives nothing, and the long at the entry found is the answer. MessagePositions follows
 * the same order but keeps a table reader between calls, which spares repeated walks of the
 * level-one chain.
 */
#include "archiver/storage/number_lookups.h"

#include "archiver/storage/index_tables.h"

namespace po::archiver {
namespace {

constexpr std::int32_t kTwoLevelOnlyUpTo = 2048;
constexpr Dbp kPostOfficeRecordLink = 124;
constexpr Dbp kEntryNumberTable = 14;
constexpr Dbp kSlotPositionTable = 42;
// Limit and head link of the three-level tables in the PostOfficeRecord.
constexpr Dbp kEntryLimitField = 20;
constexpr Dbp kSlotLimitField = 28;

// The three-level table's entry for n above 2048, 0 when it has none.
Dbp ThreeLevelEntry(DbFileObject& dirvault, Dbp limit_field, std::int32_t n) {
  if (n <= kTwoLevelOnlyUpTo) return 0;
  const Dbp record = ReadDbLong(dirvault, kPostOfficeRecordLink);
  if (record == 0) return 0;
  const auto limit = static_cast<std::int32_t>(ReadDbLong(dirvault, record + limit_field));
  // The head link lies right behind its limit: limit at 20 and link at 24 for user numbers, 28 and
  // 32 for slots.
  return limit == 0 ? 0 : FindIndexEntry3(dirvault, record + limit_field + kLinkBytes, limit, kLinkBytes, n);
}

// The DBP of the entry for n, 0 when there is none.
Dbp NumberedEntry(DbFileObject& dirvault, Dbp table_link, Dbp limit_field, std::int32_t n) {
  // Answered here because the index tables end the program on such a number.
  if (n <= 0) return 0;
  if (const Dbp found = ThreeLevelEntry(dirvault, limit_field, n)) return found;
  return FindIndexEntry2(dirvault, table_link, kLinkBytes, n);
}

}  // namespace

Dbp EntryByNumber(DbFileObject& dirvault, std::int32_t user_number) {
  const Dbp entry = NumberedEntry(dirvault, kEntryNumberTable, kEntryLimitField, user_number);
  return entry == 0 ? 0 : ReadDbLong(dirvault, entry);
}

std::int32_t MessagePosition(DbFileObject& dirvault, std::int32_t slot) {
  const Dbp entry = NumberedEntry(dirvault, kSlotPositionTable, kSlotLimitField, slot);
  // A missing entry gives -1, which keeps it apart from a stored offset of 0.
  return entry == 0 ? -1 : static_cast<std::int32_t>(ReadDbLong(dirvault, entry));
}

MessagePositions::MessagePositions(DbFileObject& dirvault)
    : dirvault_(dirvault), table_(dirvault, kSlotPositionTable, kLinkBytes) {}

std::int32_t MessagePositions::Position(std::int32_t slot) {
  if (slot <= 0) return -1;
  // Only the two-level walk is remembered; this look-up reads the file afresh for each slot above
  // 2048.
  Dbp entry = ThreeLevelEntry(dirvault_, kSlotLimitField, slot);
  if (entry == 0) entry = table_.Find(slot);
  return entry == 0 ? -1 : static_cast<std::int32_t>(ReadDbLong(dirvault_, entry));
}

}  // namespace po::archiver
