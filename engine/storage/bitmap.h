#pragma once
// Bitmaps of numbers in use (user numbers, message slots): a two-level
// table of 4-byte words hanging from the bitmap's root link. Number n
// (1-based) is bit (n - 1) mod 32 of word (n - 1) / 32 + 1; a set bit means
// the number is taken. Both operations write, so they need an update in
// progress.

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

inline constexpr std::int32_t kBitsPerWord = 32;

// Where number n lies: its word's entry number and the bit's mask.
struct BitPlace {
  std::int32_t word = 0;
  std::uint32_t mask = 0;
};
// n must be at least 1.
BitPlace PlaceOfBit(std::int32_t n);

// The lowest clear bit of `word`, 0 to 31; -1 when every bit is set.
int LowestClearBit(std::uint32_t word);

// Sets the lowest clear bit of the bitmap and returns its number, making
// the block that holds it when missing. There is no upper bound.
std::int32_t AllocateBit(DBP root_link, RecordStore& file);

// Clears bit n (making its block when missing). n <= 0 is fatal -35.
void ClearBit(DBP root_link, std::int32_t n, RecordStore& file);

// True when bit n is set; reads only (a missing block holds no set bit).
// n <= 0 is fatal -35.
bool TestBit(DBP root_link, std::int32_t n, RecordStore& file);

}  // namespace po
