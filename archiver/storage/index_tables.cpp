/*
 * Turns entry numbers into database positions by following links held in the file itself, each
 * block's first long pointing at the next. ChainEntry is the base: TableEntry runs it twice, first
 * over a chain of links and then over the entries those links head, and the three-level look-up
 * puts a two-level look-up before one more walk. The make switch decides whether a missing block
 * is allocated or reported as 0. Walks count their steps in a WalkGuard, so a looping chain ends
 * the program.
 */
#include "archiver/storage/index_tables.h"

#include <algorithm>

#include "archiver/files/db_page_cache.h"
#include "archiver/files/fatal_end.h"
#include "archiver/storage/space_allocation.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

constexpr std::int32_t kGroupSpan = kBlockEntries * kBlockEntries;  // 256

[[noreturn]] void IndexOutOfRange() { EndProgram("database index out of range.\n", 1); }

void CheckNumber(std::int32_t n) {
  if (n <= 0) IndexOutOfRange();
}

void CheckEntrySize(std::uint32_t entry_size) {
  // A block is allocated in one piece, so its link and 16 entries together must fit the largest
  // item.
  if (entry_size == 0 || BlockBytes(entry_size) > kLargestItem) IndexOutOfRange();
}

Dbp ChainEntry(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n, bool make) {
  CheckNumber(n);
  CheckEntrySize(entry_size);
  WalkGuard guard(file, BlockBytes(entry_size));
  for (;;) {
    Dbp block = ReadDbLong(file, link);
    if (block == 0) {
      if (!make) return 0;
      block = AllocateDbSpace(file, link, BlockBytes(entry_size));
    }
    // Entry 35 becomes 19 and then 3 as two blocks are passed, so it lies in the third block,
    // after the link and two entries.
    if (n <= kBlockEntries) return block + kLinkBytes + static_cast<std::uint32_t>(n - 1) * entry_size;
    n -= kBlockEntries;
    link = block;
    guard.Step();
  }
}

Dbp TableEntry(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n, bool make) {
  CheckNumber(n);
  // Entry 300 uses link 19 of the level-one chain (299 / 16 + 1) and entry 12 of the chain it
  // heads (299 % 16 + 1).
  const Dbp level_one = ChainEntry(file, link, kLinkBytes, (n - 1) / kBlockEntries + 1, make);
  if (level_one == 0) return 0;
  return ChainEntry(file, level_one, entry_size, (n - 1) % kBlockEntries + 1, make);
}

}  // namespace

WalkGuard::WalkGuard(DbFileObject& file, std::uint32_t step_bytes)
    : file_(file),
      step_bytes_(std::max<std::uint32_t>(step_bytes, 1)),
      end_at_start_(ReadDbLong(file, 0)),
      held_at_start_(end_at_start_) {
  // Pages not yet on the disk are in the cache, so at most that many
  // pages lie past the file's length.
  std::uint32_t length = 0;
  // When the length cannot be had, the end pointer alone stays the bound.
  if (file.handle != kNoHandle && CurrentEnv()->Length(file.handle, &length) == kDosOk) {
    held_at_start_ = std::min<std::uint64_t>(end_at_start_, std::uint64_t{length} + kCachePages * kPageBytes);
  }
}

void WalkGuard::Step() {
  ++steps_;
  // Re-read each time: a walk that makes blocks moves the end pointer.
  const std::uint32_t end = ReadDbLong(file_, 0);
  const std::uint64_t made = end > end_at_start_ ? end - end_at_start_ : 0;
  // With 6800 bytes held, none made since and blocks of 68 bytes, 101 steps pass and the next ends
  // the program.
  if (steps_ > (held_at_start_ + made) / step_bytes_ + 1) IndexOutOfRange();
}

TwoLevelTableReader::TwoLevelTableReader(DbFileObject& file, Dbp link, std::uint32_t entry_size)
    : file_(file), link_(link), entry_size_(entry_size), guard_(file, BlockBytes(kLinkBytes)) {}

Dbp TwoLevelTableReader::Find(std::int32_t n) {
  CheckNumber(n);
  const std::int32_t level_one_entry = (n - 1) / kBlockEntries;  // from 0
  const auto block = static_cast<std::size_t>(level_one_entry / kBlockEntries);
  // Only blocks not yet remembered are read and counted, so repeated look-ups do not use up the
  // guard. Entry 300 needs two blocks and takes link 2, from 0, of the second.
  while (level_one_blocks_.size() <= block) {
    const Dbp next = ReadDbLong(file_, level_one_blocks_.empty() ? link_ : level_one_blocks_.back());
    if (next == 0) return 0;
    level_one_blocks_.push_back(next);
    guard_.Step();
  }
  const Dbp level_one = level_one_blocks_[block] + kLinkBytes + kLinkBytes * (level_one_entry % kBlockEntries);
  return ChainEntry(file_, level_one, entry_size_, (n - 1) % kBlockEntries + 1, false);
}

Dbp GetIndexEntry(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n) {
  return ChainEntry(file, link, entry_size, n, true);
}

Dbp FindIndexEntry(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n) {
  return ChainEntry(file, link, entry_size, n, false);
}

Dbp GetIndexEntry2(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n) {
  return TableEntry(file, link, entry_size, n, true);
}

Dbp FindIndexEntry2(DbFileObject& file, Dbp link, std::uint32_t entry_size, std::int32_t n) {
  return TableEntry(file, link, entry_size, n, false);
}

Dbp FindIndexEntry3(DbFileObject& file, Dbp link, std::int32_t limit, std::uint32_t entry_size, std::int32_t n) {
  // A number past the limit is led to the group of the limit itself. With a limit of 5000, number
  // 5010 goes through group entry 20 (4999 / 256 + 1) and is then entry 10 of the table under that
  // group.
  const std::int32_t m = std::min(n, limit);
  CheckNumber(m);
  const std::int32_t q = m - 1;
  const Dbp group_entry = FindIndexEntry2(file, link, kLinkBytes, q / kGroupSpan + 1);
  if (group_entry == 0) return 0;
  const Dbp group = ReadDbLong(file, group_entry);
  if (group == 0) return 0;
  // Numbers past the limit: a two-level table hangs from the group
  // block's own next link.
  if (n > limit) return FindIndexEntry2(file, group, entry_size, n - limit);
  // Number 300 has q = 299: group entry 2, link 2 from 0 in that group (43 / 16), then entry 12.
  const Dbp chain_link = group + kLinkBytes + kLinkBytes * static_cast<std::uint32_t>((q % kGroupSpan) / kBlockEntries);
  return FindIndexEntry(file, chain_link, entry_size, q % kBlockEntries + 1);
}

Dbp ExtendChain(DbFileObject& file, Dbp link, std::uint32_t block_size, std::int32_t count) {
  CheckNumber(count);
  // Each record's first long is its link.
  if (block_size < kLinkBytes) IndexOutOfRange();
  WalkGuard guard(file, block_size);
  Dbp record = 0;
  for (std::int32_t step = 0; step < count; ++step) {
    record = ReadDbLong(file, link);
    if (record == 0) record = AllocateDbSpace(file, link, block_size);
    link = record;
    guard.Step();
  }
  return record;
}

Dbp WalkChain(DbFileObject& file, Dbp link, std::int32_t count) {
  CheckNumber(count);
  // The record size is not known here, so the guard assumes the smallest record, a bare link, and
  // allows the most steps.
  WalkGuard guard(file, kLinkBytes);
  Dbp record = 0;
  for (std::int32_t step = 0; step < count; ++step) {
    record = ReadDbLong(file, link);
    if (record == 0) return 0;
    link = record;
    guard.Step();
  }
  return record;
}

}  // namespace po::archiver
