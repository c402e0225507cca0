/*
 * Turns stored text records into DOS text, one byte at a time through the caller's source and
 * sink. The outer loop reads each four-byte record head and either converts, skips or ends; the
 * text converter then uses up exactly the record's data bytes, so the next head starts in the
 * right place. The caller must already have read the first record. After a failure, bytes handed
 * to the sink earlier stay there.
 */
#include "messages/streams/stored_text.h"

namespace po {
namespace {

constexpr std::uint8_t kTextClass = 0xE8;
constexpr std::uint8_t kTextType = 0x07;
constexpr std::uint8_t kEndClass = 0xE1;
constexpr std::uint8_t kEndType = 0x06;
constexpr std::uint8_t kControlStart = 0x2B;
constexpr std::uint8_t kPageEnd = 0x3A;
constexpr std::uint8_t kFormFeed = 0x0C;

// Both ends are inclusive. Without counting, the whole range shares one DOS byte: 0x9D to 0x9F all
// give 0x26. With counting, 0x83 in the range from 0x81 gives 0x61 + 2 = 0x63.
struct Range {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t dos_first;  // the DOS byte of `first`
  bool counting;           // the DOS bytes count up with the stored ones
};

constexpr Range kCharacterRanges[] = {
    {0x40, 0x41, 0x20, false}, {0x4A, 0x4A, 0x5B, false}, {0x4B, 0x4B, 0x2E, false}, {0x4C, 0x4C, 0x3C, false},
    {0x4D, 0x4D, 0x28, false}, {0x4E, 0x4E, 0x2B, false}, {0x4F, 0x4F, 0x21, false}, {0x50, 0x50, 0x26, false},
    {0x5A, 0x5A, 0x5D, false}, {0x5B, 0x5B, 0x24, false}, {0x5C, 0x5C, 0x2A, false}, {0x5D, 0x5D, 0x29, false},
    {0x5E, 0x5E, 0x3B, false}, {0x5F, 0x5F, 0x5E, false}, {0x60, 0x60, 0x2D, false}, {0x61, 0x61, 0x2F, false},
    {0x6A, 0x6A, 0x7C, false}, {0x6B, 0x6B, 0x2C, false}, {0x6C, 0x6C, 0x25, false}, {0x6D, 0x6D, 0x5F, false},
    {0x6E, 0x6E, 0x3E, false}, {0x6F, 0x6F, 0x3F, false}, {0x79, 0x79, 0x60, false}, {0x7A, 0x7A, 0x3A, false},
    {0x7B, 0x7B, 0x23, false}, {0x7C, 0x7C, 0x40, false}, {0x7D, 0x7D, 0x27, false}, {0x7E, 0x7E, 0x3D, false},
    {0x7F, 0x7F, 0x22, false}, {0x81, 0x89, 0x61, true},  {0x91, 0x99, 0x6A, true},  {0x9A, 0x9A, 0xCD, false},
    {0x9B, 0x9B, 0xE1, false}, {0x9C, 0x9C, 0xCC, false}, {0x9D, 0x9F, 0x26, false}, {0xA1, 0xA1, 0x7E, false},
    {0xA2, 0xA9, 0x73, true},  {0xAD, 0xAF, 0x26, false}, {0xBE, 0xBE, 0x5E, false}, {0xC0, 0xC0, 0x7B, false},
    {0xC1, 0xC9, 0x41, true},  {0xD0, 0xD0, 0x7D, false}, {0xD1, 0xD9, 0x4A, true},  {0xE0, 0xE0, 0x5C, false},
    {0xE2, 0xE9, 0x53, true},  {0xF0, 0xF9, 0x30, true},
};

constexpr std::array<std::uint8_t, 256> MakeCharacterTable() {
  std::array<std::uint8_t, 256> table{};
  // Bytes that no range names keep this value, which includes everything below 0x40.
  for (auto& byte : table) byte = 0x2E;
  for (const Range& r : kCharacterRanges) {
    for (int b = r.first; b <= r.last; ++b) {
      table[static_cast<std::size_t>(b)] =
          static_cast<std::uint8_t>(r.counting ? r.dos_first + (b - r.first) : r.dos_first);
    }
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kCharacterTable = MakeCharacterTable();

// Stops at the first refused byte, so part of a sequence may already be out.
bool PutAll(const ByteSink& put, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    if (!put(b)) return false;
  }
  return true;
}

// Converts one text record's `left` data bytes.
bool ConvertTextRecord(const ByteSource& next, const ByteSink& put, std::uint32_t left) {
  // A form feed directly after a page end is swallowed, so 3A 0C gives one page break and 3A 0C 0C
  // gives two. Any other byte in between clears the flag, and it does not carry over into the next
  // record.
  bool after_page_end = false;
  while (left > 0) {
    std::uint8_t b = 0;
    if (!next(&b)) return false;
    --left;
    const bool swallow = after_page_end && b == kFormFeed;
    after_page_end = false;
    if (swallow) continue;
    if (b == kControlStart) {
      std::uint8_t head[2] = {};
      // The room is tested before reading, so a cut-off sequence cannot eat into the next record's
      // head.
      if (left < 2 || !next(&head[0]) || !next(&head[1])) return false;
      left -= 2;
      const std::uint32_t count = head[1];
      // The count includes its own byte: 0 names no sequence at all.
      if (count == 0 || count - 1 > left) return false;
      for (std::uint32_t i = 1; i < count; ++i) {
        if (!next(&b)) return false;
      }
      // For a count byte of 3, two more bytes are skipped, and left has dropped by 5 in all with
      // the start byte.
      left -= count - 1;
      continue;
    }
    if (b >= 0x40) {
      if (!put(kCharacterTable[b])) return false;
      continue;
    }
    bool kept = true;
    switch (b) {
      case 0x15: case 0x06: case 0x0D: case 0x33: kept = PutAll(put, {0x0D, 0x0A}); break;
      case 0x05: case 0x39: kept = put(0x09); break;
      case kFormFeed: kept = PutAll(put, {0x0C, 0x0D, 0x0A}); break;
      case kPageEnd:
        kept = PutAll(put, {0x0C, 0x0D, 0x0A});
        after_page_end = true;
        break;
      default: break;  // other controls are dropped
    }
    if (!kept) return false;
  }
  return true;
}

}  // namespace

std::uint8_t StoredTextCharacter(std::uint8_t stored) { return kCharacterTable[stored]; }

bool ConvertStoredText(const ByteSource& next, const ByteSink& put) {
  for (;;) {
    std::uint8_t head[4] = {};
    for (std::uint8_t& b : head) {
      if (!next(&b)) return false;
    }
    const std::uint32_t length = (std::uint32_t{head[0]} << 8) | head[1];
    // The subtraction below is unsigned and would wrap to a huge count for a shorter length. A
    // length of 00 0A leaves 6 data bytes.
    if (length < 4) return false;
    const std::uint32_t data = length - 4;
    // Returns at once, leaving any data bytes of the end record unread in the source.
    if (head[2] == kEndClass && head[3] == kEndType) return true;
    if (head[2] == kTextClass && head[3] == kTextType) {
      if (!ConvertTextRecord(next, put, data)) return false;
      continue;
    }
    // The source can only move forward by reading, so unwanted data is read and dropped.
    for (std::uint32_t i = 0; i < data; ++i) {
      std::uint8_t skipped = 0;
      if (!next(&skipped)) return false;
    }
  }
}

}  // namespace po
