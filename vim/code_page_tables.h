#pragma once
// The byte tables between DOS code pages 437 and 850, indexed by the source
// byte. Characters both pages hold map to their code in the other page;
// the rest map to the no-break space 0xFF, except a few that have a close
// stand-in (the pilcrow and section sign, which code page 437 keeps at
// 0x14 and 0x15, the bullet operator, and 850's currency sign, broken bar,
// macron, acute accent, cedilla and diaeresis).

#include <array>
#include <cstdint>

namespace po::vim {

const std::array<std::uint8_t, 256>& Table437To850();
const std::array<std::uint8_t, 256>& Table850To437();

}  // namespace po::vim
