#include "engine/storage/allocator.h"

#include <limits>

#include "engine/files/db_header.h"
#include "engine/storage/record_store.h"
#include "engine/storage/stored_area.h"

namespace po {
namespace {

constexpr std::int64_t kLargestFile = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kPage = DbPage::kSize;
constexpr std::int64_t kKeyPageStart = kPage * DbPage::kKeyPage;
constexpr std::int64_t kKeyPageEnd = kKeyPageStart + kPage;

std::uint32_t RoundUpToEven(std::uint32_t n) { return n + (n & 1u); }

// Moves the end pointer past a new area of `size` bytes rounded up to even
// and returns the area's DBP. A size that can never be placed fails before
// anything is read or written. The end pointer is written before the area
// is touched, so that the paged file sees the area inside the file.
DBP TakeArea(std::uint32_t size, RecordStore& file) {
  if (size > kLargestArea) file.Fail(err::kFileTooLarge);
  size = RoundUpToEven(size);
  const std::uint32_t end = file.ReadLong(header::kEndPointer);
  if (!EndPointerIsSound(end)) file.Fail(err::kBadRecordId);
  const std::optional<AreaPlacement> placed = PlaceArea(end, size);
  if (!placed) file.Fail(err::kFileTooLarge);
  file.WriteLong(header::kEndPointer, placed->end);
  return placed->area;
}

}  // namespace

std::optional<AreaPlacement> PlaceArea(std::uint32_t end, std::uint32_t size) {
  if (size > kLargestArea) return std::nullopt;
  const std::int64_t s = size;
  std::int64_t e = end;
  // At most three rounds: a crossing area moves to the next page boundary
  // (the key page's start becoming its end), where it then fits.
  for (;;) {
    std::int64_t t = e + s;
    if (t > kLargestFile) return std::nullopt;
    const std::int64_t r = t % kPage;
    const bool crosses = r < s;
    if (crosses) t -= r;
    if (t == kKeyPageStart) t = kKeyPageEnd;
    e = t;
    if (!crosses) return AreaPlacement{static_cast<DBP>(t - s), static_cast<std::uint32_t>(t)};
  }
}

bool EndPointerIsSound(std::uint32_t end) {
  return end >= kFirstRecordByte && end % 2 == 0 && end <= kLargestFile &&
         !(end >= kKeyPageStart && end < kKeyPageEnd);
}

DBP StoreBytes(std::uint32_t length, const void* source, RecordStore& file) {
  const DBP area = TakeArea(length, file);
  file.WriteBytes(area, source, length);
  return area;
}

DBP AllocateZeroed(std::uint32_t size, DBP link, RecordStore& file) {
  const DBP area = TakeArea(size, file);
  file.ZeroBytes(area, RoundUpToEven(size));
  if (link != 0) file.WriteLong(link, area);
  return area;
}

}  // namespace po
