#pragma once
// The 16-bit hash under which names are filed in the name index: the
// CRC-16/CCITT of the page check (polynomial 0x1021, initial value 0xFFFF,
// most significant bit first, no final complement) over the name's bytes
// up to its terminating zero, with the letters a-z taken as A-Z. So "John
// Smith" and "JOHN SMITH" hash alike; "123456789" hashes to 0x29B1.

#include <cstdint>
#include <string_view>

namespace po {

// Hashes the bytes of `text` up to its first zero byte (or its end).
std::uint16_t NameHash(std::string_view text);

}  // namespace po
