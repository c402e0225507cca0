/*
 * Exercises the page buffers without any file behind them: descriptors are filled in by hand, then
 * searched, aged or dropped. Their initializers run owner, page, in-use flag, stamp, dirty flag. A
 * survey takes the clock from the highest stamp, so stamps set by hand count only after one.
 */
#include "engine/files/page_cache.h"

#include <gtest/gtest.h>

#include <limits>

namespace po {
namespace {

TEST(PageCacheTest, SizesFollowTheRequestedKilobytes) {
  EXPECT_EQ(PageCache::BuffersForKilobytes(0), 32);
  EXPECT_EQ(PageCache::BuffersForKilobytes(4), 8);
  EXPECT_EQ(PageCache::BuffersForKilobytes(-1), 0);
  EXPECT_EQ(PageCache::BuffersForKilobytes(PageCache::kMaxKilobytes + 1), 0);
  // Make takes a count of buffers, not kilobytes, so 0 gives no cache here, while 0 kilobytes
  // above selects 32 buffers.
  EXPECT_EQ(PageCache::Make(0), nullptr);
  auto cache = PageCache::Make(32);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->clock(), 0);
  for (int i = 0; i < cache->size(); ++i) {
    EXPECT_EQ(cache->descriptor(i).owner, kNoOwner);
    EXPECT_EQ(cache->descriptor(i).page, kNoPage);
    EXPECT_EQ(cache->buffer(i)[0], 0);
  }
}

TEST(PageCacheTest, ClockPastItsLargestValueRenumbersTheStamps) {
  auto cache = PageCache::Make(4);
  EXPECT_EQ(cache->Tick(), 1);
  cache->descriptor(2).stamp = std::numeric_limits<std::int32_t>::max();
  cache->SurveyFor(kNoOwner, kNoPage);  // sets the clock to the highest stamp
  EXPECT_EQ(cache->clock(), std::numeric_limits<std::int32_t>::max());
  // Renumbering goes by index, not by age: the four stamps become 0 to 3, buffer 2 losing its
  // lead, and the clock resumes at 4.
  EXPECT_EQ(cache->Tick(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cache->descriptor(i).stamp, i);
  EXPECT_EQ(cache->Tick(), 5);
}

TEST(PageCacheTest, FindsHeldPagesAndTheOldestFreeBuffer) {
  auto cache = PageCache::Make(4);
  cache->descriptor(0) = {7, 3, 1, 10, 0};
  cache->descriptor(1) = {7, 4, 0, 20, 0};
  cache->descriptor(2) = {8, 3, 0, 5, 0};
  cache->descriptor(3) = {9, 1, 1, 1, 0};
  EXPECT_EQ(cache->FindHolding(7, 4), 1);  // held while not in use
  EXPECT_EQ(cache->FindHolding(7, 5), -1);
  EXPECT_EQ(cache->SurveyFor(7, 4).holding, 1);
  EXPECT_EQ(cache->SurveyFor(7, 4).free_oldest, -1);  // not looked for: the page is held
  EXPECT_EQ(cache->SurveyFor(7, 5).holding, -1);
  // Buffer 3 has the lowest stamp, 1, but is in use; of the free buffers 1 and 2, stamp 5 beats
  // 20.
  EXPECT_EQ(cache->SurveyFor(7, 5).free_oldest, 2);
  EXPECT_EQ(cache->clock(), 20);
  for (int i = 0; i < 4; ++i) cache->descriptor(i).in_use = 1;
  EXPECT_EQ(cache->SurveyFor(7, 5).free_oldest, -1);
}

TEST(PageCacheTest, DroppingAnOwnerClearsItsPagesAndCanKeepChangedOnes) {
  auto cache = PageCache::Make(3);
  cache->descriptor(0) = {7, 2, 1, 10, 0};
  cache->descriptor(1) = {7, 3, 1, 11, 1};
  cache->descriptor(2) = {8, 2, 1, 12, 0};
  for (int i = 0; i < 3; ++i) cache->buffer(i)[5] = 0xAB;

  // Being in use does not protect a page: buffer 0 is cleared, and buffer 1 stays only because it
  // is dirty.
  cache->DropOwner(7, /*keep_dirty=*/true);
  EXPECT_EQ(cache->descriptor(0).owner, kNoOwner);
  EXPECT_EQ(cache->descriptor(0).stamp, 0);
  EXPECT_EQ(cache->buffer(0)[5], 0);
  EXPECT_TRUE(cache->descriptor(1).Holds(7, 3));
  EXPECT_EQ(cache->buffer(1)[5], 0xAB);

  cache->DropOwner(7);
  EXPECT_EQ(cache->descriptor(1).owner, kNoOwner);
  EXPECT_EQ(cache->descriptor(1).dirty, 0);
  EXPECT_TRUE(cache->descriptor(2).Holds(8, 2));
  EXPECT_EQ(cache->buffer(2)[5], 0xAB);
}

}  // namespace
}  // namespace po
