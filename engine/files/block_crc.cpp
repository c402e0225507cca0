/*
 * Computes the page check a byte at a time through a table built at compile time; sealing stores
 * it and checking runs the same CRC over data and check together.
 */
#include "engine/files/block_crc.h"

#include <array>

namespace po {
namespace {

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    // The shifts carry bits above 16, which the cast drops: for i = 1 the loop ends at 0x11021 and
    // the entry is 0x1021.
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint16_t Crc16Ccitt(const std::uint8_t* data, std::size_t n) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

void SealBlockCrc(std::uint8_t* block) {
  const std::uint16_t check = static_cast<std::uint16_t>(~Crc16Ccitt(block, kBlockCheckOffset));
  block[kBlockCheckOffset] = static_cast<std::uint8_t>(check >> 8);
  block[kBlockCheckOffset + 1] = static_cast<std::uint8_t>(check);
}

bool CheckBlockCrc(const std::uint8_t* block) {
  return Crc16Ccitt(block, kSealedBlockSize) == kBlockCrcResidue;
}

}  // namespace po
