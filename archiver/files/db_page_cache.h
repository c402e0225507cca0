#pragma once
// The program's one page cache: 24 pages of 512 bytes shared by the
// database files, replaced least recently used first. A page keeps its
// owner and number after its file gives up the slot, so that asking for it
// again costs no read.

#include <array>
#include <cstdint>

#include "archiver/cipher/cipher_primitives.h"

namespace po::archiver {

inline constexpr int kCachePages = 24;

struct CachePage {
  std::int32_t owner = -1;  // file number, -1 when free
  std::int32_t page = -1;   // page number in that file, -1 when free
  std::int16_t mapped = 0;  // 1 while a file's slot refers to it
  std::uint32_t stamp = 0;  // least-recently-used stamp
  std::int16_t dirty = 0;   // 1 when it holds changes not yet written
  std::array<std::uint8_t, kBlockBytes> buffer{};  // deciphered, unscrambled

  void Free() { *this = CachePage{}; }
};

class DbPageCache {
 public:
  std::array<CachePage, kCachePages>& pages() { return pages_; }
  CachePage& page(int index) { return pages_[static_cast<std::size_t>(index)]; }
  // Frees all 24 pages and sets the clock to 0.
  void Reset();
  // Advances the clock; past 0x7FFFFFFF the stamps are renumbered 0 to 23
  // in cache order and the clock goes on from 24.
  std::uint32_t Tick();
  // Sets the clock to the largest stamp of the cache.
  void CatchUpClock();
  std::uint32_t clock() const { return clock_; }
  void set_clock(std::uint32_t clock) { clock_ = clock; }

 private:
  std::array<CachePage, kCachePages> pages_{};
  std::uint32_t clock_ = 0;
};

DbPageCache& ThePageCache();

}  // namespace po::archiver
