#include "archiver/storage/bitmap_slots.h"

#include "archiver/files/fatal_end.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/space_allocation.h"

namespace po::archiver {
namespace {

constexpr std::uint32_t kFullWord = 0xFFFFFFFFu;
constexpr std::int32_t kBitsPerWord = 32;

// The DBP held at `link`, making a zeroed block of 16 longs there first
// when there is none.
Dbp BlockAt(DbFileObject& file, Dbp link) {
  const Dbp block = ReadDbLong(file, link);
  return block != 0 ? block : AllocateDbSpace(file, link, BlockBytes(kLinkBytes));
}

int LowestClearBit(std::uint32_t word) {
  int bit = 0;
  while ((word & (1u << bit)) != 0) ++bit;
  return bit;
}

}  // namespace

// Walks the level-one chain once, block by block, rather than looking each
// word up from the head: a long bitmap costs one pass.
std::int32_t AllocateBitmapSlot(DbFileObject& file, Dbp head) {
  WalkGuard guard(file, BlockBytes(kLinkBytes));
  Dbp link = head;
  std::int64_t words_before = 0;
  for (;;) {
    const Dbp level_one = BlockAt(file, link);
    for (std::uint32_t j = 0; j < kBlockEntries; ++j) {
      const Dbp words = BlockAt(file, level_one + kLinkBytes + kLinkBytes * j);
      for (std::uint32_t w = 0; w < kBlockEntries; ++w) {
        const Dbp at = words + kLinkBytes + kLinkBytes * w;
        const std::uint32_t word = ReadDbLong(file, at);
        if (word == kFullWord) continue;
        const int bit = LowestClearBit(word);
        WriteDbLong(file, at, word | (1u << bit));
        const std::int64_t k = words_before + j * kBlockEntries + w + 1;
        const std::int64_t slot = kBitsPerWord * (k - 1) + bit + 1;
        if (slot > 0x7FFFFFFF) EndProgram("database index out of range.\n", 1);
        return static_cast<std::int32_t>(slot);
      }
    }
    words_before += kBlockEntries * kBlockEntries;
    link = level_one;
    guard.Step();
  }
}

void FreeBitmapSlot(DbFileObject& file, Dbp head, std::int32_t slot) {
  if (slot <= 0) EndProgram("database index out of range.\n", 1);
  const Dbp at = FindIndexEntry2(file, head, kLinkBytes, (slot - 1) / kBitsPerWord + 1);
  if (at == 0) return;
  const std::uint32_t word = ReadDbLong(file, at);
  WriteDbLong(file, at, word & ~(1u << ((slot - 1) % kBitsPerWord)));
}

}  // namespace po::archiver
