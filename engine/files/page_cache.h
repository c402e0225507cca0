#pragma once
// The page cache that every paged database file of a session shares: a
// fixed set of 512-byte buffers, one descriptor per buffer naming the file
// and page it holds, and an LRU clock. The page tables (engine/files/page_table.h)
// map their pages into it; the cache itself never reads or writes a file.
//
// A descriptor whose in-use flag is 0 may still hold a valid page of its
// owner: a later mapping of the same page reuses it without a disk read.
// Behind the buffers the cache keeps deciphered pages (KeptPages) so that a
// page pushed out of the buffers is not read again until its file's pages
// are dropped.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/base/dbp.h"
#include "engine/files/kept_pages.h"

namespace po {

// Owner and page number of a descriptor that holds nothing.
inline constexpr std::int32_t kNoOwner = -1;
inline constexpr std::int32_t kNoPage = -1;

struct PageDescriptor {
  std::int32_t owner = kNoOwner;  // file number of the page table that loaded it
  std::int32_t page = kNoPage;
  std::int16_t in_use = 0;        // 1 while a slot of the owner maps it
  std::int32_t stamp = 0;         // LRU stamp: the clock at the last use
  std::int16_t dirty = 0;         // 1 when the buffer differs from the disk

  bool Holds(std::int32_t file_number, std::int32_t page_number) const {
    return owner == file_number && page == page_number;
  }
  // Holds nothing: owner and page -1, not in use, stamp 0, clean.
  void Clear() { *this = PageDescriptor(); }
};

class PageCache {
 public:
  // The cache a session builds by default (16 KB).
  static constexpr int kDefaultBuffers = 32;
  // The largest cache a session may ask for, in kilobytes.
  static constexpr int kMaxKilobytes = 2048;

  // A cache of `buffers` buffers (at least 1), every descriptor empty and
  // the clock 0, keeping up to `kept_pages` deciphered pages behind the
  // buffers; null when the memory cannot be had.
  static std::unique_ptr<PageCache> Make(int buffers, int kept_pages = KeptPages::kDefaultCapacity);
  // The number of buffers a session builds for a requested size in
  // kilobytes: 2 per kilobyte, 32 for 0; 0 (no cache) for a negative size
  // or one above kMaxKilobytes.
  static int BuffersForKilobytes(int kilobytes);

  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  int size() const { return size_; }
  PageDescriptor& descriptor(int index) { return descriptors_[index]; }
  const PageDescriptor& descriptor(int index) const { return descriptors_[index]; }
  std::uint8_t* buffer(int index) { return buffers_.get() + static_cast<std::size_t>(index) * kPageSize; }
  std::int32_t clock() const { return clock_; }
  KeptPages& kept() { return kept_; }
  // Forgets every kept page and keeps at most `pages` from now on.
  void LimitKeptPages(int pages);
  const KeptPages& kept() const { return kept_; }

  // Advances the clock by one and returns it. When the clock would pass
  // the largest 32-bit value the stamps are renumbered 0 to size-1 in
  // descriptor order and the clock goes on from size.
  std::int32_t Tick();

  // The descriptor that holds the page of the file, in use or not; -1.
  int FindHolding(std::int32_t file_number, std::int32_t page) const;
  // What mapping a page needs, found in one pass over the descriptors: the
  // clock is set to the highest stamp of all descriptors; `holding` is the
  // descriptor that holds the page (FindHolding), -1 when none does, and
  // `free_oldest` the descriptor not in use with the lowest stamp (only
  // looked for when none holds the page; -1 when every one is in use).
  struct Survey {
    int holding = -1;
    int free_oldest = -1;
  };
  Survey SurveyFor(std::int32_t file_number, std::int32_t page);
  // Forgets the file's kept pages (KeptPages::ForgetOwner), counted as a
  // drop.
  void ForgetKeptPages(std::int32_t file_number);
  // How often the file's pages have been dropped or forgotten: what was
  // derived from its pages holds while this stays the same.
  std::uint64_t Drops(std::int32_t file_number) const {
    const auto found = drops_.find(file_number);
    return found == drops_.end() ? 0 : found->second;
  }
  // Forgets every page of the file: its descriptors are cleared and their
  // buffers zeroed, and its kept pages are doubted (served again only when
  // a fresh read finds them unchanged). With `keep_dirty` set, buffers that
  // differ from the disk stay as they are.
  void DropOwner(std::int32_t file_number, bool keep_dirty = false);

 private:
  PageCache(int size, std::unique_ptr<PageDescriptor[]> descriptors, std::unique_ptr<std::uint8_t[]> buffers,
            int kept_pages);

  int size_;
  std::unique_ptr<PageDescriptor[]> descriptors_;
  std::unique_ptr<std::uint8_t[]> buffers_;
  std::int32_t clock_ = 0;
  KeptPages kept_;
  std::unordered_map<std::int32_t, std::uint64_t> drops_;
};

}  // namespace po
