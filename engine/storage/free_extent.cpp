#include "engine/storage/free_extent.h"

#include <limits>
#include <optional>

#include "engine/storage/block_table.h"
#include "engine/base/byte_order.h"
#include "engine/files/db_header.h"
#include "engine/storage/record_store.h"

namespace po {
namespace {

constexpr std::int64_t kLargestOffset = std::numeric_limits<std::int32_t>::max();

std::int32_t ExtentCount(RecordStore& dir) {
  return static_cast<std::int32_t>(dir.ReadLong(header::kFreeExtentCount));
}

// Walks entries 1 to the count, calling visit(i, at, extent) until it
// returns true. Returns false when the table is damaged: a count below 0 or
// past the table, an unsound entry, a link outside the file.
template <typename Visit>
bool WalkExtents(RecordStore& dir, Visit visit) {
  const std::int32_t count = ExtentCount(dir);
  if (count < 0) return false;
  TableCursor entries(dir, header::kFreeExtentTable, FreeExtent::kSize, TableCursor::Missing::kStop);
  for (std::int32_t i = 1; i <= count; ++i) {
    const DBP at = entries.Next();
    if (at == 0) return false;
    const FreeExtent extent = ReadFreeExtent(at, dir);
    if (!extent.IsSound()) return false;
    if (visit(i, at, extent)) return true;
  }
  return true;
}

// The listed free space is given up: it is lost to msgvault, but no space
// is ever handed out twice.
void AbandonTable(RecordStore& dir) {
  dir.WriteLong(header::kFreeExtentCount, 0);
  dir.WriteLong(header::kFreeExtentTable, 0);
}

// Takes `request` bytes from entry i inside the update, reading the count
// and the entry afresh; nullopt when the entry no longer fits.
std::optional<ExtentGrant> TakeFromEntry(std::int32_t i, std::int32_t request, RecordStore& dir) {
  const std::int32_t count = ExtentCount(dir);
  if (i > count) return std::nullopt;
  const DBP at = FindTableEntry(header::kFreeExtentTable, FreeExtent::kSize, i, dir);
  if (at == 0) return std::nullopt;
  FreeExtent extent = ReadFreeExtent(at, dir);
  if (!extent.IsSound() || extent.size < request) return std::nullopt;

  ExtentGrant grant{extent.offset, false};
  extent.offset += request;
  extent.size -= request;
  WriteFreeExtent(at, extent, dir);
  grant.at_end = extent.offset >= static_cast<std::int32_t>(dir.ReadLong(header::kMessageFileUsed));
  if (extent.size == 0 && count > 0) {
    // The last entry takes the emptied entry's place.
    dir.WriteLong(header::kFreeExtentCount, static_cast<std::uint32_t>(count - 1));
    const DBP last = FindTableEntry(header::kFreeExtentTable, FreeExtent::kSize, count, dir);
    if (last != 0) {
      WriteFreeExtent(at, ReadFreeExtent(last, dir), dir);
      WriteFreeExtent(last, FreeExtent{}, dir);
    }
  }
  return grant;
}

// Takes `request` bytes at the end of msgvault's used space inside a new
// update; -1 (the update ended) when the drive has too little free space
// or msgvault would pass 2^31 - 1 bytes.
ExtentGrant TakeAtEnd(std::int32_t request, bool abandon_table, RecordStore& dir) {
  dir.BeginUpdate();
  if (abandon_table) AbandonTable(dir);
  const auto used = static_cast<std::int32_t>(dir.ReadLong(header::kMessageFileUsed));
  if (used < 0) dir.Fail(err::kBadRecordId);
  if (dir.DiskFree() < static_cast<std::uint32_t>(request) ||
      static_cast<std::int64_t>(used) + request > kLargestOffset) {
    dir.EndUpdate();
    return {};
  }
  dir.WriteLong(header::kMessageFileUsed, static_cast<std::uint32_t>(used + request));
  return {used, true};
}

}  // namespace

FreeExtent FreeExtent::Decode(const std::uint8_t* bytes) {
  return {LoadLeSigned32(bytes), LoadLeSigned32(bytes + 4)};
}

void FreeExtent::Encode(std::uint8_t* bytes) const {
  StoreLe32(bytes, static_cast<std::uint32_t>(size));
  StoreLe32(bytes + 4, static_cast<std::uint32_t>(offset));
}

bool FreeExtent::IsSound() const {
  return size >= 0 && offset >= 0 && size % kMessageBlock == 0 && offset % kMessageBlock == 0 &&
         static_cast<std::int64_t>(offset) + size <= kLargestOffset;
}

FreeExtent ReadFreeExtent(DBP at, RecordStore& file) {
  std::uint8_t bytes[FreeExtent::kSize];
  file.ReadBytes(at, bytes, sizeof bytes);
  return FreeExtent::Decode(bytes);
}

void WriteFreeExtent(DBP at, const FreeExtent& extent, RecordStore& file) {
  std::uint8_t bytes[FreeExtent::kSize];
  extent.Encode(bytes);
  file.WriteBytes(at, bytes, sizeof bytes);
}

ExtentGrant AllocateExtent(std::int32_t request, RecordStore& dirvault) {
  std::optional<ExtentGrant> grant;
  const bool sound = WalkExtents(dirvault, [&](std::int32_t i, DBP, const FreeExtent& extent) {
    if (extent.size < request) return false;
    dirvault.BeginUpdate();
    grant = TakeFromEntry(i, request, dirvault);
    if (!grant) dirvault.EndUpdate();
    return grant.has_value();
  });
  if (grant) return *grant;
  return TakeAtEnd(request, !sound, dirvault);
}

void AppendFreeExtent(const FreeExtent& extent, RecordStore& dirvault) {
  if (!WalkExtents(dirvault, [](std::int32_t, DBP, const FreeExtent&) { return false; })) AbandonTable(dirvault);
  const std::int32_t count = ExtentCount(dirvault);
  const DBP at = GetTableEntry(header::kFreeExtentTable, FreeExtent::kSize, count + 1, dirvault);
  WriteFreeExtent(at, extent, dirvault);
  dirvault.WriteLong(header::kFreeExtentCount, static_cast<std::uint32_t>(count + 1));
}

}  // namespace po
