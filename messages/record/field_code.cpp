/*
 * Converts between type bytes and field codes, and tests whether one code selects another.
 */
#include "messages/record/field_code.h"

namespace po {

std::uint32_t FieldCodeOfType(std::uint8_t type) {
  if (type == 0) return 0;
  if (type <= 26) return 1u << type;
  return kExplicitFieldCode | type;
}

std::uint8_t TypeOfCode(std::uint32_t code) {
  if ((code & kExplicitFieldCode) != 0) return static_cast<std::uint8_t>(code & 0xFFFF);
  // Drops the value kind bits: 0x20004000 leaves 0x4000, which gives type 14.
  const std::uint32_t bits = code & 0x07FFFFFFu;
  if (bits == 0) return 0;
  std::uint8_t highest = 0;
  for (std::uint32_t rest = bits >> 1; rest != 0; rest >>= 1) ++highest;
  return highest == 0 ? 1 : highest;
}

bool CodeSelects(std::uint32_t code, std::uint32_t field_code) {
  if (code == 0) return true;
  // Explicit codes must match whole: the low bits of 0x0800001C would otherwise also select types
  // 2, 3 and 4.
  if (((code | field_code) & kExplicitFieldCode) != 0) return code == field_code;
  return (code & field_code & 0x07FFFFFFu) != 0;
}

}  // namespace po
