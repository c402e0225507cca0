#include "engine/storage/block_table.h"

#include <algorithm>
#include <vector>

#include "engine/storage/allocator.h"
#include "engine/files/db_header.h"
#include "engine/storage/record_store.h"

namespace po {
namespace {

constexpr std::uint32_t kLinkSize = 4;

void CheckEntryShape(std::uint32_t entry_size, std::int32_t n, RecordStore& file) {
  if (n <= 0 || entry_size == 0 || BlockSize(entry_size) > kLargestArea) file.Fail(err::kBlockIndexRange);
}

enum class Link { kMissing, kDamaged, kBlock };

struct Followed {
  Link state = Link::kMissing;
  DBP block = 0;
};

// The block named by the long at `link`: made and linked there when it is
// missing and `make` is set. Damaged when the long names no block inside
// the file, or when the guard (counting the existing blocks passed) has
// seen more blocks than the file can hold.
Followed FollowLink(DBP link, std::uint32_t block_size, bool make, RecordStore& file, ChainGuard* guard) {
  const DBP block = file.ReadLong(link);
  if (block == 0) {
    if (!make) return {};
    return {Link::kBlock, AllocateZeroed(block_size, link, file)};
  }
  if ((guard != nullptr && !guard->Step()) || !StoredAreaIsSound(file, block, block_size)) {
    return {Link::kDamaged, 0};
  }
  return {Link::kBlock, block};
}

// FollowLink for the walks that end a damaged file's use: 0 when missing.
DBP FollowOrFail(DBP link, std::uint32_t block_size, bool make, RecordStore& file, ChainGuard* guard) {
  const Followed next = FollowLink(link, block_size, make, file, guard);
  if (next.state == Link::kDamaged) file.Fail(err::kBadRecordId);
  return next.block;
}

DBP WalkChain(DBP link, std::uint32_t entry_size, std::int32_t n, bool make, RecordStore& file) {
  CheckEntryShape(entry_size, n, file);
  const std::uint32_t block_size = BlockSize(entry_size);
  // Entry n lies in block `index` of the chain (0-based), at `offset`.
  const std::uint32_t index = static_cast<std::uint32_t>(n - 1) / kBlockEntries;
  const std::uint32_t offset = kLinkSize + static_cast<std::uint32_t>(n - 1) % kBlockEntries * entry_size;
  ChainGuard guard(file, block_size);
  // A finding walk past the first block starts from the blocks an earlier
  // walk of the chain found on the same pages, and adds those it finds.
  ChainMemo* memo = make || index == 0 ? nullptr : file.chain_memo();
  std::vector<DBP>* known = memo != nullptr ? &memo->BlocksFrom(link) : nullptr;
  std::uint32_t reached = 0;  // blocks of the chain passed
  if (known != nullptr && !known->empty()) {
    if (index < known->size()) return (*known)[index] + offset;
    reached = static_cast<std::uint32_t>(known->size());
    guard.Passed(reached);
    link = known->back();
  }
  for (;; ++reached) {
    const DBP block = FollowOrFail(link, block_size, make, file, &guard);
    if (block == 0) return 0;
    if (known != nullptr) known->push_back(block);
    if (reached == index) return block + offset;
    link = block;
  }
}

DBP WalkTable(DBP root_link, std::uint32_t entry_size, std::int32_t n, bool make, RecordStore& file) {
  CheckEntryShape(entry_size, n, file);
  const auto block = static_cast<std::int32_t>(kBlockEntries);
  const DBP slot = WalkChain(root_link, kLinkSize, (n - 1) / block + 1, make, file);
  return slot == 0 ? 0 : WalkChain(slot, entry_size, (n - 1) % block + 1, make, file);
}

}  // namespace

DBP GetChainEntry(DBP link, std::uint32_t entry_size, std::int32_t n, RecordStore& file) {
  return WalkChain(link, entry_size, n, true, file);
}

DBP FindChainEntry(DBP link, std::uint32_t entry_size, std::int32_t n, RecordStore& file) {
  return WalkChain(link, entry_size, n, false, file);
}

DBP GetTableEntry(DBP root_link, std::uint32_t entry_size, std::int32_t n, RecordStore& file) {
  return WalkTable(root_link, entry_size, n, true, file);
}

DBP FindTableEntry(DBP root_link, std::uint32_t entry_size, std::int32_t n, RecordStore& file) {
  return WalkTable(root_link, entry_size, n, false, file);
}

DBP FindTableEntry3(DBP root_link, std::int32_t limit, std::uint32_t entry_size, std::int32_t n,
                    RecordStore& file) {
  const std::int32_t m = std::min(n, limit);
  if (m < 1) file.Fail(err::kBlockIndexRange);
  const std::int32_t q = m - 1;
  const auto span = static_cast<std::int32_t>(kLevelOneSpan);
  const auto block = static_cast<std::int32_t>(kBlockEntries);
  const DBP group_entry = FindTableEntry(root_link, kLinkSize, q / span + 1, file);
  if (group_entry == 0) return 0;
  const DBP group = FollowOrFail(group_entry, BlockSize(kLinkSize), false, file, nullptr);
  if (group == 0) return 0;
  // The group block's next link roots the table of the numbers above the limit.
  if (n > limit) return FindTableEntry(group, entry_size, n - limit, file);
  const DBP link = group + kLinkSize + kLinkSize * static_cast<std::uint32_t>((q % span) / block);
  return FindChainEntry(link, entry_size, q % block + 1, file);
}

DBP FindNumberedEntry(DBP table_link, std::uint32_t limit_field, std::uint32_t entry_size, std::int32_t n,
                      RecordStore& file) {
  if (n <= 0) return 0;
  if (n > kTwoLevelOnlyUpTo) {
    const DBP record = file.ReadLong(header::kMainRecord);
    if (record != 0) {
      CheckStoredArea(file, record, limit_field + 2 * kLinkSize);
      const auto limit = static_cast<std::int32_t>(file.ReadLong(record + limit_field));
      if (limit != 0) {
        const DBP found = FindTableEntry3(record + limit_field + kLinkSize, limit, entry_size, n, file);
        if (found != 0) return found;
      }
    }
  }
  return FindTableEntry(table_link, entry_size, n, file);
}

TableCursor::TableCursor(RecordStore& file, DBP root_link, std::uint32_t entry_size, Missing missing)
    : file_(file),
      root_link_(root_link),
      entry_size_(entry_size),
      make_(missing == Missing::kMake),
      level1_guard_(file, BlockSize(kLinkSize)) {
  CheckEntryShape(entry_size, 1, file);
}

DBP TableCursor::Step(DBP link, std::uint32_t block_size, ChainGuard* guard) {
  const Followed next = FollowLink(link, block_size, make_, file_, guard);
  damaged_ = next.state == Link::kDamaged;
  done_ = next.state != Link::kBlock;
  return next.block;
}

DBP TableCursor::Next() {
  if (done_) return 0;
  if (level2_next_ == kBlockEntries) {
    if (level1_next_ == kBlockEntries) {
      level1_ = Step(level1_ == 0 ? root_link_ : level1_, BlockSize(kLinkSize), &level1_guard_);
      if (done_) return 0;
      level1_next_ = 0;
    }
    level2_ = Step(level1_ + kLinkSize + kLinkSize * level1_next_++, BlockSize(entry_size_), nullptr);
    if (done_) return 0;
    level2_next_ = 0;
  }
  ++number_;
  return level2_ + kLinkSize + entry_size_ * level2_next_++;
}

}  // namespace po
