/*
 * Keeps the shared page buffers and the bookkeeping that decides which may be reused. A page table
 * surveys the descriptors, then claims the one holding its page or loads into the oldest free one.
 * Stamps from the clock give the age, and the drop counts tell a table when anything derived from
 * its pages has expired.
 */
#include "engine/files/page_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace po {

std::unique_ptr<PageCache> PageCache::Make(int buffers, int kept_pages) {
  if (buffers < 1) return nullptr;
  std::unique_ptr<PageDescriptor[]> descriptors(new (std::nothrow) PageDescriptor[buffers]);
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(buffers) * kPageSize]());
  if (!descriptors || !bytes) return nullptr;
  return std::unique_ptr<PageCache>(new (std::nothrow) PageCache(buffers, std::move(descriptors), std::move(bytes), kept_pages));
}

int PageCache::BuffersForKilobytes(int kilobytes) {
  if (kilobytes == 0) return kDefaultBuffers;
  if (kilobytes < 0 || kilobytes > kMaxKilobytes) return 0;
  return 2 * kilobytes;
}

PageCache::PageCache(int size, std::unique_ptr<PageDescriptor[]> descriptors, std::unique_ptr<std::uint8_t[]> buffers,
                     int kept_pages)
    : size_(size), descriptors_(std::move(descriptors)), buffers_(std::move(buffers)), kept_(kept_pages) {}

std::int32_t PageCache::Tick() {
  if (clock_ == std::numeric_limits<std::int32_t>::max()) {
    for (int i = 0; i < size_; ++i) descriptors_[i].stamp = i;
    // With 32 buffers the stamps become 0 to 31 and 32 is returned, so the caller's stamp is still
    // the newest.
    clock_ = size_;
    return clock_;
  }
  return ++clock_;
}

int PageCache::FindHolding(std::int32_t file_number, std::int32_t page) const {
  for (int i = 0; i < size_; ++i) {
    if (descriptors_[i].Holds(file_number, page)) return i;
  }
  return -1;
}

PageCache::Survey PageCache::SurveyFor(std::int32_t file_number, std::int32_t page) {
  Survey survey;
  std::int32_t highest = descriptors_[0].stamp;
  for (int i = 0; i < size_; ++i) {
    const PageDescriptor& d = descriptors_[i];
    highest = std::max(highest, d.stamp);
    if (d.Holds(file_number, page)) survey.holding = i;
    // Cleared descriptors have stamp 0 and so go early; on a tie the lowest index wins.
    if (d.in_use == 0 && (survey.free_oldest < 0 || d.stamp < descriptors_[survey.free_oldest].stamp)) {
      survey.free_oldest = i;
    }
  }
  clock_ = highest;
  if (survey.holding >= 0) survey.free_oldest = -1;
  return survey;
}

void PageCache::ForgetKeptPages(std::int32_t file_number) {
  kept_.ForgetOwner(file_number);
  ++drops_[file_number];
}

void PageCache::LimitKeptPages(int pages) {
  kept_ = KeptPages(pages);
  for (auto& [file_number, drops] : drops_) ++drops;
}

void PageCache::DropOwner(std::int32_t file_number, bool keep_dirty) {
  // Counted even when no buffer holds a page of the file, since kept pages are doubted too.
  ++drops_[file_number];
  kept_.Doubt(file_number);
  for (int i = 0; i < size_; ++i) {
    PageDescriptor& d = descriptors_[i];
    if (d.owner != file_number || (keep_dirty && d.dirty != 0)) continue;
    // Clearing the owner also makes a slot that still maps this buffer stale, which its page table
    // notices at the next lookup.
    d.Clear();
    std::memset(buffer(i), 0, kPageSize);
  }
}

}  // namespace po
