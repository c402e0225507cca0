/*
 * Converts the record header between its 32 stored bytes and a struct field by field, independent
 * of the machine's byte order and struct padding, and judges whether a decoded header can be used.
 */
#include "messages/record/msg_record_header.h"

#include "engine/base/byte_order.h"

namespace po {

MsgRecordHeader MsgRecordHeader::Decode(const std::uint8_t* b) {
  MsgRecordHeader h;
  h.total_length = LoadLe32(b + 0);
  h.trailing_offset = LoadLe32(b + 4);
  h.header_part_length = LoadLe16(b + 8);
  h.kind = LoadLe16(b + 10);
  // The cast keeps the sign: stored 0xFFFF becomes -1, which IsSound refuses.
  h.reference_count = static_cast<std::int16_t>(LoadLe16(b + 12));
  h.sequence = LoadLe32(b + 14);
  h.date = LoadLe32(b + 18);
  h.time = LoadLe32(b + 22);
  h.item_count = LoadLe16(b + 26);
  h.entry_count = LoadLe16(b + 28);
  h.stream_number = LoadLe16(b + 30);
  return h;
}

void MsgRecordHeader::Encode(std::uint8_t* b) const {
  StoreLe32(b + 0, total_length);
  StoreLe32(b + 4, trailing_offset);
  StoreLe16(b + 8, header_part_length);
  StoreLe16(b + 10, kind);
  StoreLe16(b + 12, static_cast<std::uint16_t>(reference_count));
  StoreLe32(b + 14, sequence);
  StoreLe32(b + 18, date);
  StoreLe32(b + 22, time);
  StoreLe16(b + 26, item_count);
  StoreLe16(b + 28, entry_count);
  StoreLe16(b + 30, stream_number);
}

bool MsgRecordHeader::IsSound(std::uint32_t expected_sequence) const {
  if (reference_count <= 0) return false;
  if (expected_sequence != 0 && expected_sequence != sequence) return false;
  if (kind != kStoredRecordKind && kind != kAttachedRecordKind) return false;
  // This bounds the leading part alone; LoadedPartFits bounds it together with the trailing part.
  // Header part 52, trailing offset 300 and total 340 pass, with 92 bytes to load.
  if (header_part_length < kSize || header_part_length > kLoadLimit) return false;
  // Lengths that would let a reader run past the record or stand still.
  return total_length != 0 && trailing_offset >= header_part_length && total_length >= trailing_offset;
}

}  // namespace po
