/*
 * Transposes stored units in both directions with a single index walk. Scramble and Unscramble
 * differ only in which of the two positions they read and which they write, so they stay inverses
 * as long as both use WalkPiece.
 */
#include "engine/files/column_scramble.h"

#include <algorithm>
#include <array>

#include "engine/cipher_constants.h"

namespace po {
namespace {

// Calls visit(source position, scrambled position) for every byte of a
// piece of n bytes, in scrambled order.
template <typename Visit>
void WalkPiece(std::size_t n, Visit visit) {
  std::size_t out = 0;
  for (const std::uint8_t column : cipher::kColumnOrder) {
    // In a 40-byte piece column 3 yields 3, 20 and 37. A column at or past the end of a short
    // piece yields nothing, and out runs on without a gap.
    for (std::size_t at = column; at < n; at += cipher::kColumns) visit(at, out++);
  }
}

}  // namespace

void ColumnScramble::Scramble(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  for (std::size_t start = 0; start < n; start += cipher::kPieceSize) {
    const std::size_t length = std::min(cipher::kPieceSize, n - start);
    WalkPiece(length, [&](std::size_t plain, std::size_t scrambled) {
      out[start + scrambled] = in[start + plain];
    });
  }
}

void ColumnScramble::Unscramble(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  for (std::size_t start = 0; start < n; start += cipher::kPieceSize) {
    const std::size_t length = std::min(cipher::kPieceSize, n - start);
    WalkPiece(length, [&](std::size_t plain, std::size_t scrambled) {
      out[start + plain] = in[start + scrambled];
    });
  }
}

void ColumnScramble::UnscrambleInPlace(std::uint8_t* buf, std::size_t n) {
  std::array<std::uint8_t, cipher::kPieceSize> work;
  for (std::size_t start = 0; start < n; start += cipher::kPieceSize) {
    const std::size_t length = std::min(cipher::kPieceSize, n - start);
    // The copy is needed because the walk writes to positions it has yet to read.
    std::copy_n(buf + start, length, work.begin());
    Unscramble(work.data(), buf + start, length);
  }
}

}  // namespace po
