#pragma once
// The block structures out of which the indexes of a database file are
// built.
//
// Block: 4 + 16 x s bytes for entries of s bytes: a long link to the next
// block of its chain (0 = none), then 16 entries; zero-filled when made.
// A chain of blocks holds entries 1, 2, 3, ...: entry n lies in block
// (n - 1) / 16 of the chain at offset 4 + ((n - 1) mod 16) x s. A chain
// hangs from a link: a long (a header field, a record's field, an entry of
// another table) holding the DBP of its first block.
//
// Two-level table: a chain of blocks of 16 links (level 1) hanging from the
// root link; level-1 entry k names the level-2 block of table entries
// 16(k - 1) + 1 to 16k (a block whose own next link stays 0). No upper
// bound: the level-1 chain grows.
//
// Three-level table (read only): a limit V and a root link R. Group g holds
// numbers 256(g - 1) + 1 to 256g; entry g of the two-level table of links
// rooted at R names the group's block of 16 links, link j of which names
// the block of numbers 256(g - 1) + 16j + 1 to + 16. Numbers above V are
// entry N - V of the two-level table rooted at the next link of the group
// block that holds V.
//
// The getting forms make every missing block on the way (an update must be
// in progress); the finding forms make nothing and give 0 where a block is
// missing. An entry number or bit number <= 0, or an entry size whose block
// would not fit a page, is fatal -35 ("DBI out of range"); a link that does
// not name a block inside the file is fatal -27 ("DBP out of range").

#include <cstdint>

#include "engine/base/dbp.h"
#include "engine/files/main_records.h"
#include "engine/storage/stored_area.h"

namespace po {

class RecordStore;

inline constexpr std::uint32_t kBlockEntries = 16;
// Entries under one level-1 block of a two-level table.
inline constexpr std::uint32_t kLevelOneSpan = kBlockEntries * kBlockEntries;

// Bytes of a block of entries of `entry_size` bytes.
constexpr std::uint32_t BlockSize(std::uint32_t entry_size) { return 4 + kBlockEntries * entry_size; }

// The three-level tables of the post office record: the offsets in that
// record of each table's long limit, which the table's root link follows.
inline constexpr std::uint32_t kEntryTableLimitField = post_office_record::kEntryTableLimit;  // entries by user number
inline constexpr std::uint32_t kSlotTableLimitField = post_office_record::kSlotTableLimit;    // message positions by slot
// Numbers up to this one are always found in the header's two-level table.
inline constexpr std::int32_t kTwoLevelOnlyUpTo = 2048;

// DBP of entry n of the chain of blocks hanging from `link`.
DBP GetChainEntry(DBP link, std::uint32_t entry_size, std::int32_t n, RecordStore& file);
DBP FindChainEntry(DBP link, std::uint32_t entry_size, std::int32_t n, RecordStore& file);

// DBP of entry n of the two-level table hanging from `root_link`.
DBP GetTableEntry(DBP root_link, std::uint32_t entry_size, std::int32_t n, RecordStore& file);
DBP FindTableEntry(DBP root_link, std::uint32_t entry_size, std::int32_t n, RecordStore& file);

// DBP of entry n of the three-level table with `limit` and `root_link`, or
// 0. min(n, limit) < 1 is fatal -35.
DBP FindTableEntry3(DBP root_link, std::int32_t limit, std::uint32_t entry_size, std::int32_t n,
                    RecordStore& file);

// The look-up by number of the directory entries and message positions:
// for a number above kTwoLevelOnlyUpTo whose post office record has a
// limit (at the offset `limit_field`, kEntryTableLimitField or
// kSlotTableLimitField) other than 0, the three-level table first; where
// that gives nothing, the two-level table hanging from the header field
// `table_link`. 0 for a number <= 0.
DBP FindNumberedEntry(DBP table_link, std::uint32_t limit_field, std::uint32_t entry_size, std::int32_t n,
                      RecordStore& file);

// Walks the entries 1, 2, 3, ... of a two-level table in order, reading
// each block once. It never fails: a damaged link or a cycle ends the walk
// and is told by damaged(), for the caller to decide.
class TableCursor {
 public:
  enum class Missing { kStop, kMake };

  TableCursor(RecordStore& file, DBP root_link, std::uint32_t entry_size, Missing missing);

  // DBP of the next entry. 0 once the walk has ended (and from then on):
  // at a missing block with Missing::kStop (with Missing::kMake the block
  // is made), or at a damaged link.
  DBP Next();
  // The number of the entry that Next gave last.
  std::int64_t number() const { return number_; }
  bool damaged() const { return damaged_; }

 private:
  DBP Step(DBP link, std::uint32_t block_size, ChainGuard* guard);

  RecordStore& file_;
  DBP root_link_;
  std::uint32_t entry_size_;
  bool make_;
  bool done_ = false;
  bool damaged_ = false;
  DBP level1_ = 0;
  std::uint32_t level1_next_ = kBlockEntries;
  DBP level2_ = 0;
  std::uint32_t level2_next_ = kBlockEntries;
  std::int64_t number_ = 0;
  ChainGuard level1_guard_;
};

}  // namespace po
