/*
 * Copies key records between their stored bytes and KeyRecord; Decode accepts whatever it finds,
 * and KeyBlock::Record turns away unknown kinds afterwards.
 */
#include "engine/files/key_record.h"

#include <algorithm>

namespace po {

KeyRecord KeyRecord::Decode(const std::uint8_t* bytes) {
  KeyRecord record;
  record.kind = bytes[0];
  record.key_length = bytes[1];
  std::copy_n(bytes + 2, record.key.size(), record.key.begin());
  return record;
}

void KeyRecord::Encode(std::uint8_t* bytes) const {
  bytes[0] = kind;
  bytes[1] = key_length;
  std::copy(key.begin(), key.end(), bytes + 2);
}

}  // namespace po
