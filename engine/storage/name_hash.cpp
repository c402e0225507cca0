/*
 * Folds and checksums a private copy, so the caller's text stays untouched.
 */
#include "engine/storage/name_hash.h"

#include <string>

#include "engine/files/block_crc.h"
#include "engine/base/text_helpers.h"

namespace po {

std::uint16_t NameHash(std::string_view text) {
  // With no zero byte, find gives npos and substr keeps the whole text.
  std::string folded(text.substr(0, text.find('\0')));
  UpperCaseInPlace(folded.data());
  return Crc16Ccitt(reinterpret_cast<const std::uint8_t*>(folded.data()), folded.size());
}

}  // namespace po
