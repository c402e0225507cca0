#pragma once
// Record ids: a DBP is the 32-bit byte offset of a record inside a database
// file, which is read and written in 512-byte pages.

#include <cstdint>

namespace po {

using DBP = std::uint32_t;

inline constexpr std::uint32_t kPageSize = 512;

}  // namespace po
