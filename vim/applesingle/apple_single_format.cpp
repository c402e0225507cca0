/*
 * Converts numbers, dates and the Macintosh information record between values in memory and
 * big-endian bytes, and draws the icon for files that bring none. Nothing here keeps state, so
 * results depend on the arguments alone. The record's encoder and decoder share one set of offsets
 * and must stay mirror images of each other. The number readers and writers need 2 or 4 valid
 * bytes at the pointer they get.
 */
#include "vim/applesingle/apple_single_format.h"

#include <algorithm>

namespace po::vim::apple_single {
namespace {

constexpr std::size_t kIconOffset = 0;
// Bytes 256 to 287, and 356 to 363 at the record's end, belong to no field: encoding leaves them
// zero and decoding ignores them.
constexpr std::size_t kFinderInfoOffset = 288;
constexpr std::size_t kCreatedOffset = 328;
constexpr std::size_t kModifiedOffset = 332;
constexpr std::size_t kBackedUpOffset = 336;
constexpr std::size_t kExtendedFinderInfoOffset = 340;

constexpr int kIconSide = 32;
constexpr std::size_t kImageBytes = kIconSize / 2;

void SetPixel(std::array<std::uint8_t, kIconSize>& icon, std::size_t plane, int x, int y) {
  // Pixel (10, 2) is byte 2 * 4 + 1 = 9, bit 0x80 >> 2 = 0x20. OR keeps the pixels already set in
  // that byte.
  icon[plane + static_cast<std::size_t>(y * 4 + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

}  // namespace

std::uint16_t ReadBe16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

std::uint32_t ReadBe32(const std::uint8_t* at) {
  return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
         (static_cast<std::uint32_t>(at[2]) << 8) | at[3];
}

void WriteBe16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}

void WriteBe32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Unsigned wraparound handles dates before 2000: 0xFFFFFFFF, one second before, becomes
// 3029529599.
std::uint32_t RecordDate(std::uint32_t from_2000) { return from_2000 == kUnknownDate ? 0 : from_2000 + kEpochShift; }

std::uint32_t AppleSingleDate(std::uint32_t record_date) {
  return record_date == 0 ? kUnknownDate : record_date - kEpochShift;
}

std::array<std::uint8_t, kInfoRecordSize> EncodeInfoRecord(const MacInfoRecord& record) {
  std::array<std::uint8_t, kInfoRecordSize> bytes{};
  std::copy(record.icon.begin(), record.icon.end(), bytes.begin() + kIconOffset);
  std::copy(record.finder_info.begin(), record.finder_info.end(), bytes.begin() + kFinderInfoOffset);
  WriteBe32(bytes.data() + kCreatedOffset, record.created);
  WriteBe32(bytes.data() + kModifiedOffset, record.modified);
  WriteBe32(bytes.data() + kBackedUpOffset, record.backed_up);
  std::copy(record.extended_finder_info.begin(), record.extended_finder_info.end(),
            bytes.begin() + kExtendedFinderInfoOffset);
  return bytes;
}

MacInfoRecord DecodeInfoRecord(const std::uint8_t (&bytes)[kInfoRecordSize]) {
  MacInfoRecord record;
  std::copy_n(bytes + kIconOffset, kIconSize, record.icon.begin());
  std::copy_n(bytes + kFinderInfoOffset, kFinderInfoSize, record.finder_info.begin());
  record.created = ReadBe32(bytes + kCreatedOffset);
  record.modified = ReadBe32(bytes + kModifiedOffset);
  record.backed_up = ReadBe32(bytes + kBackedUpOffset);
  std::copy_n(bytes + kExtendedFinderInfoOffset, kFinderInfoSize, record.extended_finder_info.begin());
  return record;
}

std::array<std::uint8_t, kIconSize> DefaultDocumentIcon() {
  // The page spans columns 4 to 27 and rows 1 to 30; its top right corner
  // is cut along a diagonal of 6 pixels and folded down inside it.
  constexpr int kLeft = 4, kRight = 27, kTop = 1, kBottom = 30, kFold = 6;
  // Column 21. The right edge runs from 21 on row 1 to 26 on row 6, then stays at 27.
  constexpr int kFoldLeft = kRight - kFold;
  std::array<std::uint8_t, kIconSize> icon{};
  for (int y = kTop; y <= kBottom; ++y) {
    // The page's right edge on this row: the diagonal above the fold.
    const int right = y - kTop < kFold ? kFoldLeft + (y - kTop) : kRight;
    for (int x = kLeft; x <= right; ++x) {
      // The mask, in the second 128 bytes, gets every pixel of the page; the image gets only its
      // outline and the fold.
      SetPixel(icon, kImageBytes, x, y);
      const bool edge = y == kTop || y == kBottom || x == kLeft || x == right;
      // The fold's two inner sides: column 21 on rows 1 to 7, and row 7 from column 21 to 27.
      const bool fold = (x == kFoldLeft && y - kTop <= kFold) || (y == kTop + kFold && x >= kFoldLeft);
      if (edge || fold) SetPixel(icon, 0, x, y);
    }
  }
  static_assert(kRight < kIconSide && kBottom < kIconSide);
  return icon;
}

}  // namespace po::vim::apple_single
