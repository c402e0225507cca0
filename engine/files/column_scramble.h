#pragma once
// The 17-column byte transposition laid over every stored unit. A piece of
// up to 512 bytes is read out column by column in the order of
// cipher::kColumnOrder: for each column c the bytes at c, c + 17, c + 34,
// ... below the piece's length. A unit is transposed in pieces of 512
// bytes counted from its start (the last piece may be shorter), so a
// reader must use the writer's unit boundaries.

#include <cstddef>
#include <cstdint>

namespace po {

class ColumnScramble {
 public:
  // Transposes the unit in[0, n) into out[0, n). in and out must not overlap.
  static void Scramble(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  // Undoes Scramble: in[0, n) back into out[0, n). in and out must not overlap.
  static void Unscramble(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  // Undoes Scramble in place, a piece at a time through a work buffer.
  static void UnscrambleInPlace(std::uint8_t* buf, std::size_t n);
};

}  // namespace po
