/*
 * Converts participant records between their 20 stored bytes and the struct, with every number in
 * little-endian order.
 */
#include "engine/lists/participant_record.h"

#include <algorithm>

#include "engine/base/byte_order.h"

namespace po {

ParticipantRecord ParticipantRecord::Decode(const std::uint8_t* bytes) {
  namespace f = participant_field;
  ParticipantRecord r;
  r.next = LoadLe32(bytes + f::kNext);
  r.user_number = LoadLe32(bytes + f::kUserNumber);
  r.back = LoadLe32(bytes + f::kBack);
  r.name_length = LoadLe16(bytes + f::kNameLength);
  r.name = LoadLe32(bytes + f::kName);
  return r;
}

void ParticipantRecord::Encode(std::uint8_t* bytes) const {
  namespace f = participant_field;
  // Clears the buffer first because no field covers bytes 8 and 9, which would otherwise keep
  // their old contents.
  std::fill_n(bytes, kSize, 0);
  StoreLe32(bytes + f::kNext, next);
  StoreLe32(bytes + f::kUserNumber, user_number);
  StoreLe32(bytes + f::kBack, back);
  StoreLe16(bytes + f::kNameLength, name_length);
  StoreLe32(bytes + f::kName, name);
}

}  // namespace po
