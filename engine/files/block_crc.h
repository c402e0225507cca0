#pragma once
// The page check of the database files: CRC-16/CCITT (polynomial 0x1021,
// initial value 0xFFFF, most significant bit first, no final complement).
// A sealed 512-byte block carries the complement of the CRC of its bytes
// 0-509 in bytes 510-511, high byte first, so that the CRC of the whole
// block is the fixed residue 0x1D0F.

#include <cstddef>
#include <cstdint>

namespace po {

inline constexpr std::size_t kSealedBlockSize = 512;
inline constexpr std::size_t kBlockCheckOffset = 510;
inline constexpr std::uint16_t kBlockCrcResidue = 0x1D0F;

std::uint16_t Crc16Ccitt(const std::uint8_t* data, std::size_t n);

// Stores the check of bytes 0-509 in bytes 510-511 of a 512-byte block.
void SealBlockCrc(std::uint8_t* block);
// True when the 512-byte block carries a correct check.
bool CheckBlockCrc(const std::uint8_t* block);

}  // namespace po
