/*
 * Reads stored records and checks them before anything uses their lengths. ReadAt fetches and
 * unscrambles one unit, DecodeHeader turns the first 32 bytes into a RecordHeader, and LengthsHold
 * must pass before the other units are read into the buffer. ReadMessageById finds the position
 * first, while ReadNextArchiveRecord steps through an archive by headers alone.
 */
#include "archiver/message_records.h"

#include <cstdint>
#include <limits>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/cipher/cipher_primitives.h"
#include "archiver/files/dos_calls.h"
#include "archiver/little_endian.h"
#include "archiver/storage/number_lookups.h"

namespace po::archiver {
namespace {

constexpr std::uint16_t kStoredMessage = 'M';
constexpr std::uint16_t kAttachedMessage = 'F';
// A field's length byte from here on is refused.
constexpr std::uint8_t kLongestFieldData = 127;

struct RecordHeader {
  std::uint32_t total = 0;
  std::uint32_t trailing_offset = 0;
  std::uint16_t header_part = 0;
  std::uint16_t kind = 0;
  // Signed, so a stored word of 0xFFFF is -1 and counts as released, like 0.
  std::int16_t references = 0;
  std::uint32_t sequence = 0;

  // Wraps round when the offset exceeds the total, so it means something only once LengthsHold has
  // passed.
  std::uint32_t trailing_length() const { return total - trailing_offset; }
  // The lengths as both engines check them: the trailing part neither
  // before the leading part's end nor past the record's, the loaded part
  // within the buffer.
  bool LengthsHold() const {
    if (header_part < kRecordHeaderSize || header_part > kRecordBufferSize) return false;
    if (total < trailing_offset || trailing_offset < header_part) return false;
    // With a leading part of 100, a trailing offset of 500 and a total of 600, the trailing length
    // is 100 and the limit 3,996. Only 200 bytes are loaded; bytes 100 to 499 are not. The first
    // check keeps this subtraction from going below zero.
    return trailing_length() <= kRecordBufferSize - header_part;
  }
};

RecordHeader DecodeHeader(const std::uint8_t* p) {
  RecordHeader header;
  header.total = LoadLe32(p);
  header.trailing_offset = LoadLe32(p + 4);
  header.header_part = LoadLe16(p + 8);
  header.kind = LoadLe16(p + 10);
  header.references = static_cast<std::int16_t>(LoadLe16(p + 12));
  header.sequence = LoadLe32(p + 14);
  return header;
}

// One unit of a record: read through the cipher layer, then its column
// scramble taken off (every unit was scrambled on its own when written).
bool ReadAt(FileHandle handle, std::uint64_t position, std::uint32_t n, std::uint8_t* into) {
  // The sum is taken in 64 bits so that it cannot wrap; seeks take 32-bit positions.
  if (position + n > std::numeric_limits<std::uint32_t>::max()) return false;
  DosSeek(handle, static_cast<std::uint32_t>(position));
  if (ReadDbFile(handle, n, into) != n) return false;
  UnscrambleBlock(into, into, n);
  return true;
}

// The fields from offset 32 must end exactly at the loaded part's end.
bool FieldsWalk(const RecordBuffer& buffer, std::uint32_t end) {
  std::uint32_t at = kRecordHeaderSize;
  while (at < end) {
    if (at + 1 >= end) return false;
    const std::uint8_t length = buffer[at + 1];
    if (length > kLongestFieldData) return false;
    at += length + 2u;
  }
  return at == end;
}

}  // namespace

// After a failure the buffer may already hold part of the record, so its contents count only when
// the result is not 0.
std::uint32_t ReadMessageRecord(FileHandle handle, RecordBuffer& buffer, std::uint32_t position,
                                std::uint32_t sequence) {
  if (!ReadAt(handle, position, kRecordHeaderSize, buffer.data())) return 0;
  const RecordHeader header = DecodeHeader(buffer.data());
  if (sequence != 0 && header.sequence != sequence) return 0;
  if (header.references <= 0) return 0;
  if (header.kind != kStoredMessage && header.kind != kAttachedMessage) return 0;
  if (!header.LengthsHold()) return 0;
  const std::uint32_t leading = header.header_part - kRecordHeaderSize;
  if (leading != 0 && !ReadAt(handle, std::uint64_t{position} + kRecordHeaderSize, leading,
                              buffer.data() + kRecordHeaderSize)) {
    return 0;
  }
  const std::uint32_t trailing = header.trailing_length();
  // An 'M' record at 1000 with the lengths 100 and 500 has its trailing part at 1500, an 'F'
  // record right behind the leading part at 1100. In the buffer it follows the leading part at 100
  // for both.
  const std::uint32_t from = header.kind == kStoredMessage ? header.trailing_offset : header.header_part;
  if (trailing != 0 &&
      !ReadAt(handle, std::uint64_t{position} + from, trailing, buffer.data() + header.header_part)) {
    return 0;
  }
  const std::uint32_t end = header.header_part + trailing;
  return FieldsWalk(buffer, end) ? end : 0;
}

std::uint32_t ReadMessageById(DbFileObject& dirvault, FileHandle handle, bool message_database,
                              RecordBuffer& buffer, std::int32_t slot, std::uint32_t sequence,
                              std::uint32_t& position) {
  // For another file the slot is not used. A slot without a position leaves `position` unchanged.
  if (message_database) {
    const std::int32_t at = MessagePosition(dirvault, slot);
    if (at < 0) return 0;
    position = static_cast<std::uint32_t>(at);
  }
  return ReadMessageRecord(handle, buffer, position, sequence);
}

// `position` moves only past a good record, released ones included. LengthsHold makes the total at
// least 32, so a caller's loop always advances.
int ReadNextArchiveRecord(FileHandle handle, std::uint32_t& position) {
  std::array<std::uint8_t, kRecordHeaderSize> bytes{};
  const std::uint32_t size = DosFileSize(handle);
  if (!ReadAt(handle, position, kRecordHeaderSize, bytes.data())) return kArchiveRecordBad;
  const RecordHeader header = DecodeHeader(bytes.data());
  if (header.kind != kStoredMessage || !header.LengthsHold()) return kArchiveRecordBad;
  // A record cut short at the file's end is no record.
  if (std::uint64_t{position} + header.total > size) return kArchiveRecordBad;
  position += header.total;
  return header.references > 0 ? kArchiveRecordLive : kArchiveRecordReleased;
}

// Looks only for an alias field, and any other type that is not a route ends the search. A route
// at 100 with length byte 10 moves `position` to 112. It stays moved even when the result is
// false.
bool FindFieldOfType(const RecordBuffer& buffer, std::uint32_t end, std::uint32_t& position) {
  end = std::min<std::uint32_t>(end, kRecordBufferSize);
  while (position + 1 < end) {
    const std::uint8_t type = buffer[position];
    if (type == kAliasField) return true;
    if (type != kRouteField) return false;
    position += buffer[position + 1] + 2u;
  }
  return false;
}

}  // namespace po::archiver
