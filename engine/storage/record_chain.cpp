/*
 * Treats a link field and a record alike, since a record's link is its first four bytes; the
 * starting header field therefore needs no special case. Both walks read links through one step
 * that fails fatally before a bad link is followed.
 */
#include "engine/storage/record_chain.h"

#include "engine/storage/allocator.h"
#include "engine/storage/record_store.h"
#include "engine/storage/stored_area.h"

namespace po {
namespace {

constexpr std::uint32_t kLinkSize = 4;

// The next record after the link at `at`, checked; 0 at the end.
DBP NextRecord(DBP at, std::uint32_t size, ChainGuard& guard, RecordStore& file) {
  const DBP next = file.ReadLong(at);
  if (next != 0 && (!guard.Step() || !StoredAreaIsSound(file, next, size))) file.Fail(err::kBadRecordId);
  return next;
}

}  // namespace

DBP FollowLinks(DBP link, std::uint32_t size, std::int32_t count, RecordStore& file) {
  // A smaller record could not hold its own link.
  if (size < kLinkSize) file.Fail(err::kBlockIndexRange);
  ChainGuard guard(file, size);
  DBP at = link;
  for (std::int32_t i = 0; i < count; ++i) {
    const DBP next = NextRecord(at, size, guard, file);
    // The new record's link is zero, so later rounds allocate too: with one record present, a
    // count of 3 follows one and makes two.
    at = next != 0 ? next : AllocateZeroed(size, at, file);
  }
  return at;
}

DBP UnlinkFromChain(DBP link, DBP record, RecordStore& file) {
  // The record size is unknown here, so the smallest possible one gives the loosest bound.
  ChainGuard guard(file, kLinkSize);
  for (DBP at = link;;) {
    const DBP next = NextRecord(at, kLinkSize, guard, file);
    if (next == 0) return 0;
    if (next == record) {
      file.WriteLong(at, file.ReadLong(record));
      return at;
    }
    at = next;
  }
}

}  // namespace po
