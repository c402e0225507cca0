#pragma once
// Attribute codes: the high word is the value kind, the low word the
// attribute's number within its class. (0, 1) is every object's record id.

#include <cstdint>

namespace po {

using AttributeCode = std::uint32_t;

inline constexpr std::uint32_t kAttrText = 0x1000;    // zero-terminated text
inline constexpr std::uint32_t kAttrWord = 0x2000;    // 16-bit number
inline constexpr std::uint32_t kAttrLong = 0x4000;    // 32-bit number
inline constexpr std::uint32_t kAttrEnum40 = 0x2040;  // small enumeration
inline constexpr std::uint32_t kAttrEnum20 = 0x2020;  // small enumeration
inline constexpr std::uint32_t kAttrRaw = 0x0800;     // raw field bytes

constexpr AttributeCode MakeAttribute(std::uint32_t kind, std::uint32_t number) {
  return (kind << 16) | (number & 0xFFFF);
}
constexpr std::uint32_t AttributeKind(AttributeCode code) { return code >> 16; }
constexpr std::uint32_t AttributeNumber(AttributeCode code) { return code & 0xFFFF; }

inline constexpr AttributeCode kRecordIdAttribute = MakeAttribute(0, 1);

// Find modes (a bit set).
namespace find_mode {
inline constexpr int kExact = 1;
inline constexpr int kPrefix = 2;
inline constexpr int kFromCurrent = 4;
inline constexpr int kNearest = 8;
}  // namespace find_mode

}  // namespace po
