/*
 * Checks a byte scramble that deals each piece of up to 512 bytes into 17 columns and writes the
 * columns out one after another in a fixed order. Longer input is cut into pieces of 512 counted
 * from its start, so both directions must agree on where a unit begins and how long it is.
 */
#include "engine/files/column_scramble.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/cipher_constants.h"

namespace po {
namespace {

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // The i / 256 term is needed because i * 13 alone repeats every 256 bytes: byte 0 is 0 and byte
  // 256 is 1.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
  return bytes;
}

TEST(ColumnScrambleTest, ShortPieceTakesTheColumnOrder) {
  // Below 17 bytes each column holds at most one byte, so the piece is read
  // out in the order of the table, skipping columns past its end.
  std::vector<std::uint8_t> in(10);
  // Each byte holds its own index, so the output lists the source positions directly.
  std::iota(in.begin(), in.end(), 0);
  std::vector<std::uint8_t> out(in.size());
  ColumnScramble::Scramble(in.data(), out.data(), in.size());
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 0, 8, 2, 9, 3, 6, 1, 4, 7}));
}

TEST(ColumnScrambleTest, FirstColumnReadIsResidueFive) {
  std::vector<std::uint8_t> in = Counting(512);
  std::vector<std::uint8_t> out(in.size());
  ColumnScramble::Scramble(in.data(), out.data(), in.size());
  EXPECT_EQ(out[0], in[5]);
  EXPECT_EQ(out[1], in[22]);
  EXPECT_EQ(out[2], in[39]);
}

TEST(ColumnScrambleTest, RoundTripsAtPieceBoundaries) {
  // The sizes lie around the 17 columns and the 512-byte piece; 1300 gives two full pieces and one
  // of 276.
  for (std::size_t n : {1u, 16u, 17u, 18u, 511u, 512u, 513u, 1024u, 1300u}) {
    std::vector<std::uint8_t> in = Counting(n);
    std::vector<std::uint8_t> scrambled(n), back(n);
    ColumnScramble::Scramble(in.data(), scrambled.data(), n);
    ColumnScramble::Unscramble(scrambled.data(), back.data(), n);
    EXPECT_EQ(back, in) << n;
    ColumnScramble::UnscrambleInPlace(scrambled.data(), n);
    EXPECT_EQ(scrambled, in) << n;
  }
}

TEST(ColumnScrambleTest, OneUnitOf512IsNotTwoUnitsOf256) {
  std::vector<std::uint8_t> in = Counting(512);
  std::vector<std::uint8_t> whole(512), halves(512);
  ColumnScramble::Scramble(in.data(), whole.data(), 512);
  ColumnScramble::Scramble(in.data(), halves.data(), 256);
  ColumnScramble::Scramble(in.data() + 256, halves.data() + 256, 256);
  EXPECT_NE(whole, halves);
}

TEST(ColumnScrambleTest, LongUnitIsScrambledInPiecesOf512FromItsStart) {
  std::vector<std::uint8_t> in = Counting(1024 + 100);
  std::vector<std::uint8_t> unit(in.size()), pieces(in.size());
  ColumnScramble::Scramble(in.data(), unit.data(), in.size());
  for (std::size_t start = 0; start < in.size(); start += 512) {
    // 1124 bytes give pieces of 512, 512 and 100.
    const std::size_t n = std::min<std::size_t>(512, in.size() - start);
    ColumnScramble::Scramble(in.data() + start, pieces.data() + start, n);
  }
  EXPECT_EQ(unit, pieces);
}

}  // namespace
}  // namespace po
