/*
 * Numbers are taken, released and tested as bits of words kept in a two-level block table.
 * Allocation walks the words in order and sets the first clear bit, so a released low number is
 * reused before a higher one. Clearing and testing go straight to the word that PlaceOfBit names.
 */
#include "engine/storage/bitmap.h"

#include <bit>
#include <limits>

#include "engine/storage/block_table.h"
#include "engine/storage/record_store.h"

namespace po {
namespace {

constexpr std::uint32_t kWordSize = 4;
constexpr std::uint32_t kFullWord = 0xFFFFFFFFu;

BitPlace CheckedPlace(std::int32_t n, RecordStore& file) {
  if (n <= 0) file.Fail(err::kBlockIndexRange);
  return PlaceOfBit(n);
}

}  // namespace

// Counting from n - 1 keeps 32 in word 1 with mask 0x80000000, while 33 starts word 2 with mask 1.
BitPlace PlaceOfBit(std::int32_t n) {
  const std::int32_t index = n - 1;
  return {index / kBitsPerWord + 1, 1u << (index % kBitsPerWord)};
}

// A full word needs its own answer, since countr_one would give 32, too far for AllocateBit's
// shift.
int LowestClearBit(std::uint32_t word) { return word == kFullWord ? -1 : std::countr_one(word); }

std::int32_t AllocateBit(DBP root_link, RecordStore& file) {
  TableCursor words(file, root_link, kWordSize, TableCursor::Missing::kMake);
  for (;;) {
    const DBP at = words.Next();
    if (at == 0) file.Fail(err::kBadRecordId);  // only a damaged link ends a making walk
    const std::uint32_t word = file.ReadLong(at);
    const int bit = LowestClearBit(word);
    if (bit < 0) continue;
    // Bit 5 of word 3 is number 2 * 32 + 5 + 1 = 70.
    const std::int64_t number = (words.number() - 1) * kBitsPerWord + bit + 1;
    if (number > std::numeric_limits<std::int32_t>::max()) file.Fail(err::kBlockIndexRange);
    file.WriteLong(at, word | (1u << bit));
    return static_cast<std::int32_t>(number);
  }
}

void ClearBit(DBP root_link, std::int32_t n, RecordStore& file) {
  const BitPlace place = CheckedPlace(n, file);
  const DBP at = GetTableEntry(root_link, kWordSize, place.word, file);
  file.WriteLong(at, file.ReadLong(at) & ~place.mask);
}

bool TestBit(DBP root_link, std::int32_t n, RecordStore& file) {
  const BitPlace place = CheckedPlace(n, file);
  const DBP at = FindTableEntry(root_link, kWordSize, place.word, file);
  return at != 0 && (file.ReadLong(at) & place.mask) != 0;
}

}  // namespace po
