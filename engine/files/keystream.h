#pragma once
// The keystream of enciphered database files and the additive mixing used
// by the key derivation.
//
// The keystream is an additive lagged-Fibonacci generator over 89 state
// bytes whose output passes through a 256-byte shuffle table. It is seeded
// afresh for every piece of up to 512 bytes from the piece's file position,
// so a reader must meet the writer's piece boundaries: a unit read in other
// pieces than it was written in deciphers to other bytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/cipher_constants.h"

namespace po {

using WorkingKeyArea = std::array<std::uint8_t, cipher::kWorkingKeySize>;

class Keystream {
 public:
  // Seeds the generator for the piece that starts at `position`, under the
  // working key area (read as 45 16-bit words).
  void Seed(std::uint32_t position, const WorkingKeyArea& key);
  // XORs each byte of buf[0, n) with the next keystream byte. The state
  // carries on between calls until the next Seed.
  void Xor(std::uint8_t* buf, std::size_t n);

 private:
  std::uint8_t Step();
  std::uint8_t NextByte();

  std::array<std::uint8_t, cipher::kKeystreamState> state_{};
  std::size_t first_ = 1;   // 1-based state indices
  std::size_t second_ = 1;
  std::array<std::uint8_t, 256> shuffle_{};
  std::uint8_t last_ = 0;
};

// Additive mixing in place over buf[0, length), indices counted from 1: each
// step adds buf[j] + 1 to buf[i], then moves both indices down by one,
// wrapping from 1 to `length`. i starts at `length`, j at `second_index`.
void MixKeyBuffer(std::uint8_t* buf, std::size_t length, std::size_t second_index, int steps);

}  // namespace po
