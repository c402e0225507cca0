/*
 * Hands out the stamps by which the 24 shared pages are ordered from least to most recently used.
 */
#include "archiver/files/db_page_cache.h"

#include <algorithm>

namespace po::archiver {

void DbPageCache::Reset() {
  for (CachePage& page : pages_) page.Free();
  clock_ = 0;
}

std::uint32_t DbPageCache::Tick() {
  ++clock_;
  if (clock_ > 0x7FFFFFFFu) {
    // Renumbering loses the old order of use; this tick then returns 24, above the stamps 0 to 23.
    for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i].stamp = static_cast<std::uint32_t>(i);
    clock_ = static_cast<std::uint32_t>(pages_.size());
  }
  return clock_;
}

void DbPageCache::CatchUpClock() {
  clock_ = std::max_element(pages_.begin(), pages_.end(), [](const CachePage& a, const CachePage& b) {
             return a.stamp < b.stamp;
           })->stamp;
}

DbPageCache& ThePageCache() {
  static DbPageCache cache;
  return cache;
}

}  // namespace po::archiver
