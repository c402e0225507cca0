#pragma once
// The AppleSingle format (one file holding a Macintosh file: a header, a
// table of entries and the entries' data, every number big-endian) and
// the Macintosh information record a Macintosh file item keeps beside its
// forks. Every big-endian field of the format is read and written here.

#include <array>
#include <cstddef>
#include <cstdint>

namespace po::vim::apple_single {

inline constexpr std::uint32_t kMagic = 0x00051600;
inline constexpr std::uint32_t kVersion1 = 0x00010000;
inline constexpr std::uint32_t kVersion2 = 0x00020000;
// Magic, version, 16 filler bytes (version 1: the home file system's
// name), the 16-bit entry count.
inline constexpr std::uint32_t kHeaderSize = 26;
inline constexpr std::uint32_t kFillerOffset = 8;
inline constexpr std::uint32_t kFillerSize = 16;
inline constexpr std::uint32_t kCountOffset = 24;
// Entry id, offset, length.
inline constexpr std::uint32_t kDescriptorSize = 12;

namespace entry {
inline constexpr std::uint32_t kDataFork = 1;
inline constexpr std::uint32_t kResourceFork = 2;
inline constexpr std::uint32_t kRealName = 3;
inline constexpr std::uint32_t kIcon = 5;
// Version 1 only: the home file system's file information; for the
// Macintosh file system its creation, modification and backup dates,
// counted from 1904 as the Macintosh counts, and the attributes.
inline constexpr std::uint32_t kFileInfo = 7;
// Version 2: creation, modification, backup and access dates, counted
// from 2000.
inline constexpr std::uint32_t kFileDates = 8;
inline constexpr std::uint32_t kFinderInfo = 9;
}  // namespace entry

inline constexpr std::uint32_t kIconSize = 256;
inline constexpr std::uint32_t kDatesSize = 16;
inline constexpr std::uint32_t kFinderInfoSize = 16;

// The home file system names of version 1 headers.
inline constexpr std::array<const char*, 5> kHomeFileSystems = {
    "Macintosh       ", "ProDOS          ", "MS-DOS          ", "Unix            ", "VAX VMS         "};

std::uint16_t ReadBe16(const std::uint8_t* at);
std::uint32_t ReadBe32(const std::uint8_t* at);
void WriteBe16(std::uint8_t* at, std::uint16_t value);
void WriteBe32(std::uint8_t* at, std::uint32_t value);

// Seconds from 1 January 1904 to 1 January 2000: 35064 days.
inline constexpr std::uint32_t kEpochShift = 35064u * 86400u;
static_assert(kEpochShift == 3029529600u);
// A date the file does not know.
inline constexpr std::uint32_t kUnknownDate = 0x80000000u;

// A date of the file (counted from 2000) as the record counts (from
// 1904); an unknown date is 0 in the record.
std::uint32_t RecordDate(std::uint32_t from_2000);
// And back; the record's 0 is the file's unknown date.
std::uint32_t AppleSingleDate(std::uint32_t record_date);

// The Macintosh information record of content stream 0x18.
inline constexpr std::size_t kInfoRecordSize = 364;
struct MacInfoRecord {
  // A 32 x 32 one-bit image (4 bytes a row, leftmost pixel in the top
  // bit), then its mask.
  std::array<std::uint8_t, kIconSize> icon{};
  std::array<std::uint8_t, kFinderInfoSize> finder_info{};
  std::array<std::uint8_t, kFinderInfoSize> extended_finder_info{};
  // Counted from 1904; 0 unknown.
  std::uint32_t created = 0;
  std::uint32_t modified = 0;
  std::uint32_t backed_up = 0;

  bool operator==(const MacInfoRecord&) const = default;
};
std::array<std::uint8_t, kInfoRecordSize> EncodeInfoRecord(const MacInfoRecord& record);
MacInfoRecord DecodeInfoRecord(const std::uint8_t (&bytes)[kInfoRecordSize]);

// The icon of a file that brings none: a page with its top right corner
// folded over, and a mask filling the page.
std::array<std::uint8_t, kIconSize> DefaultDocumentIcon();

}  // namespace po::vim::apple_single
