#pragma once
// The numbered tables of a database file: chains of blocks (a link to the
// next block, then 16 entries), two-level tables (a chain of 16-link blocks
// whose links head blocks of entries) and the read-only three-level tables
// of large numbers. Entry numbers count from 1; a number of 0 or below, or
// a walk that goes on longer than the file below its end pointer could
// hold (a looping chain), ends the program with "database index out of
// range.".

#include <cstdint>
#include <vector>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

inline constexpr std::int32_t kBlockEntries = 16;
inline constexpr std::uint32_t kLinkBytes = 4;
// Bytes of a block of entries of `entry_size` bytes.
constexpr std::uint32_t BlockBytes(std::uint32_t entry_size) { return kLinkBytes + kBlockEntries * entry_size; }

// Counts the steps of one walk and ends the program once they pass what
// the file can hold: a chain of blocks of `step_bytes` cannot have more
// distinct blocks than fit in the records that were there when the walk
// began (below the end pointer and inside the file's pages, on the disk
// or in the cache) and the ones the walk made since. A damaged end
// pointer far past the file's end so cannot stretch a looping walk.
class WalkGuard {
 public:
  WalkGuard(DbFileObject& file, std::uint32_t step_bytes);
  void Step();

 private:
  DbFileObject& file_;
  std::uint32_t step_bytes_;
  std::uint32_t end_at_start_;
  std::uint64_t held_at_start_;
  std::uint64_t steps_ = 0;
};

// The DBP of entry n of the chain hanging from the link at `link`; the
// getting forms make missing blocks (the file must be locked), the finding
// forms give 0 where a link is 0.
Dbp GetIndexEntry(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n);
Dbp FindIndexEntry(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n);
Dbp GetIndexEntry2(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n);
Dbp FindIndexEntry2(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n);
// The three-level look-up under the head link with the limit beside it.
Dbp FindIndexEntry3(DbFileObject& file, Dbp link, std::int32_t limit, std::uint32_t entry_size, std::int32_t n);

// A two-level table looked up many times in one pass (every message of a
// folder): the blocks of its level-one chain are remembered as they are
// walked, so each look-up walks only what no earlier one did. Blocks are
// never taken out of a table, so what was remembered stays right while the
// table grows.
class TwoLevelTableReader {
 public:
  TwoLevelTableReader(DbFileObject& file, Dbp link, std::uint32_t entry_size);
  // As FindIndexEntry2.
  Dbp Find(std::int32_t n);

 private:
  DbFileObject& file_;
  Dbp link_;
  std::uint32_t entry_size_;
  std::vector<Dbp> level_one_blocks_;
  WalkGuard guard_;
};

// Follows `count` links from `link`, making a zeroed record of
// `block_size` bytes wherever a link is 0; the DBP reached.
Dbp ExtendChain(DbFileObject& file, Dbp link, std::uint32_t block_size, std::int32_t count);
// Follows at most `count` links; 0 when the chain ends first.
Dbp WalkChain(DbFileObject& file, Dbp link, std::int32_t count);

}  // namespace po::archiver
