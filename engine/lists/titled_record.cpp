/*
 * Converts a titled record between its stored little-endian bytes and the struct's fields; both
 * directions use the same titled_field offsets, so a decoded record encodes to the same bytes.
 */
#include "engine/lists/titled_record.h"

#include <algorithm>

#include "engine/base/byte_order.h"

namespace po {

TitledRecord TitledRecord::Decode(const std::uint8_t* bytes) {
  namespace f = titled_field;
  TitledRecord r;
  r.next = LoadLe32(bytes + f::kNext);
  r.title_length = LoadLe16(bytes + f::kTitleLength);
  r.title = LoadLe32(bytes + f::kTitle);
  r.participant_count = LoadLe16(bytes + f::kParticipantCount);
  r.first_participant = LoadLe32(bytes + f::kFirstParticipant);
  r.message_count = LoadLe16(bytes + f::kMessageCount);
  r.messages = LoadLe32(bytes + f::kMessages);
  r.unread = LoadLe16(bytes + f::kUnread);
  r.read_pointers = LoadLe32(bytes + f::kReadPointers);
  r.flags = LoadLe16(bytes + f::kFlags);
  r.back = LoadLe32(bytes + f::kBack);
  return r;
}

// The fields fill bytes 0 to 33 without a gap, the back link at 30 being the last, so the buffer
// needs 34 bytes. Bytes 34 to 37 of a stored record are not touched.
void TitledRecord::Encode(std::uint8_t* bytes) const {
  namespace f = titled_field;
  std::fill_n(bytes, kUsedSize, 0);
  StoreLe32(bytes + f::kNext, next);
  StoreLe16(bytes + f::kTitleLength, title_length);
  StoreLe32(bytes + f::kTitle, title);
  StoreLe16(bytes + f::kParticipantCount, participant_count);
  StoreLe32(bytes + f::kFirstParticipant, first_participant);
  StoreLe16(bytes + f::kMessageCount, message_count);
  StoreLe32(bytes + f::kMessages, messages);
  StoreLe16(bytes + f::kUnread, unread);
  StoreLe32(bytes + f::kReadPointers, read_pointers);
  StoreLe16(bytes + f::kFlags, flags);
  StoreLe32(bytes + f::kBack, back);
}

}  // namespace po
