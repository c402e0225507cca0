#pragma once
// The 32-byte header of a stored message record (little-endian):
//
//   0  total length of the stored record (32-bit)
//   4  trailing offset: where the trailing part begins (32-bit)
//   8  header-part length: 32 plus the leading part (16-bit)
//  10  record kind: 'M' a stored message, 'F' one attached inside another
//  12  reference count (16-bit signed)
//  14  sequence number, issued when the record was stored (32-bit)
//  18  DateStamp, 22 TimeStamp of the message
//  26  item count, 28 content-stream entry count, 30 stream number
//
// The record is the header, the leading part (fixed 20-byte entries, then
// the leading fields), the body (the data of the entries) and the trailing
// part (the author field first). Only header, leading and trailing part
// are ever held in memory: the loaded part, at most 4,095 bytes.

#include <cstddef>
#include <cstdint>

namespace po {

inline constexpr std::uint16_t kStoredRecordKind = 'M';
inline constexpr std::uint16_t kAttachedRecordKind = 'F';
// The loaded part of a record stays below this many bytes.
inline constexpr std::uint32_t kLoadLimit = 4096;

struct MsgRecordHeader {
  static constexpr std::size_t kSize = 32;

  std::uint32_t total_length = 0;
  std::uint32_t trailing_offset = 0;
  std::uint16_t header_part_length = kSize;
  std::uint16_t kind = kStoredRecordKind;
  std::int16_t reference_count = 0;
  std::uint32_t sequence = 0;
  std::uint32_t date = 0;
  std::uint32_t time = 0;
  std::uint16_t item_count = 0;
  std::uint16_t entry_count = 0;
  std::uint16_t stream_number = 0;

  static MsgRecordHeader Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;

  // The bytes of header, leading and trailing part (64-bit: stored values
  // are untrusted).
  std::int64_t LoadedPartLength() const {
    return std::int64_t{header_part_length} + total_length - trailing_offset;
  }
  // The checks a header read from a file must pass: a live reference
  // count, the expected sequence number (0: any), kind 'M' or 'F', a
  // header-part length of 32 to 4,096, and lengths that describe a record
  // (total length not 0, the trailing part behind the leading part and
  // inside the record).
  bool IsSound(std::uint32_t expected_sequence) const;
  // True when the loaded part is 1 to 4,095 bytes.
  bool LoadedPartFits() const {
    const std::int64_t loaded = LoadedPartLength();
    return loaded >= 1 && loaded < kLoadLimit;
  }
};

}  // namespace po
