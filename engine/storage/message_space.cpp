#include "engine/storage/message_space.h"

#include <limits>

#include "engine/storage/bitmap.h"
#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/storage/free_extent.h"
#include "engine/storage/record_store.h"

namespace po {
namespace {

constexpr std::uint32_t kPositionSize = 4;
constexpr std::uint32_t kFreedPosition = 0xFFFFFFFFu;  // -1

void AddToLong(DBP at, std::int64_t delta, RecordStore& dir) {
  dir.WriteLong(at, static_cast<std::uint32_t>(dir.ReadLong(at) + static_cast<std::uint32_t>(delta)));
}

}  // namespace

std::int32_t RoundToMessageBlocks(std::int64_t size) {
  const std::int64_t blocks = size <= 0 ? 1 : (size - 1) / kMessageBlock + 1;
  const std::int64_t rounded = blocks * kMessageBlock;
  return rounded > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(rounded);
}

MessageSpace AllocateMessageSpace(std::int64_t size, RecordStore& dirvault) {
  const std::int32_t rounded = RoundToMessageBlocks(size);
  if (rounded < 0) return {};
  const ExtentGrant grant = AllocateExtent(rounded, dirvault);
  if (grant.offset < 0) return {};

  // The space leaves the free extents in an update of its own before a
  // slot names it: a station that dies in between leaves space nothing
  // names, never a slot whose space is still given out as free.
  dirvault.EndUpdate();
  dirvault.BeginUpdate();
  MessageSpace space;
  space.offset = grant.offset;
  space.at_end = grant.at_end;
  AddToLong(header::kStoredMessages, 1, dirvault);
  AddToLong(header::kStoredMessageBytes, rounded, dirvault);
  AddToLong(header::kMessageSequence, 1, dirvault);
  space.sequence = static_cast<std::int32_t>(dirvault.ReadLong(header::kMessageSequence));
  space.slot = AllocateBit(header::kMessageSlotBitmap, dirvault);
  const DBP position = GetTableEntry(header::kSlotPositionTable, kPositionSize, space.slot, dirvault);
  dirvault.WriteLong(position, static_cast<std::uint32_t>(space.offset));
  dirvault.EndUpdate();
  return space;
}

bool FreeMessageSpace(std::int32_t slot, std::int64_t size, RecordStore& dirvault) {
  const std::int32_t rounded = RoundToMessageBlocks(size);
  if (slot <= 0 || rounded < 0) return false;
  dirvault.BeginUpdate();
  const FreeExtent extent{rounded, GetMessagePosition(slot, dirvault)};
  if (!TestBit(header::kMessageSlotBitmap, slot, dirvault) || !extent.IsSound()) {
    dirvault.EndUpdate();
    return false;
  }
  // The slot lets go of its space in an update of its own before the space
  // becomes free: a station that dies in between leaves space nothing
  // names, never free space that a live slot still holds.
  AddToLong(header::kStoredMessages, -1, dirvault);
  AddToLong(header::kStoredMessageBytes, -rounded, dirvault);
  ClearBit(header::kMessageSlotBitmap, slot, dirvault);
  const DBP position = FindTableEntry(header::kSlotPositionTable, kPositionSize, slot, dirvault);
  if (position != 0) dirvault.WriteLong(position, kFreedPosition);
  dirvault.EndUpdate();
  dirvault.BeginUpdate();
  AppendFreeExtent(extent, dirvault);
  dirvault.EndUpdate();
  return true;
}

std::int32_t GetMessagePosition(std::int32_t slot, RecordStore& dirvault) {
  const DBP entry = FindNumberedEntry(header::kSlotPositionTable, kSlotTableLimitField, kPositionSize, slot, dirvault);
  return entry == 0 ? -1 : static_cast<std::int32_t>(dirvault.ReadLong(entry));
}

}  // namespace po
