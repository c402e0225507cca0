/*
 * Checks how new areas are placed at the end of a record file, first as plain arithmetic through
 * PlaceArea, then through StoreBytes and AllocateZeroed on an in-memory store. Pages are 512
 * bytes, page 1 (512 to 1023) takes no areas, and an area must end before its page does, so 510
 * bytes is the largest. The store tests open an update before allocating, except the one that
 * shows an allocation failing without it. End() and bytes_written() then tell what reached the
 * file.
 */
#include "engine/storage/allocator.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "engine/files/db_page.h"
#include "tests/support/memory_record_store.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCodeOf;
using test::MemoryRecordStore;

struct PlacementCase {
  std::uint32_t end;
  std::uint32_t size;
  DBP area;
  std::uint32_t new_end;
};

TEST(PlaceArea, KeepsAreasInsideOnePageAndOutOfTheKeyPage) {
  const PlacementCase cases[] = {
      {1530, 10, 1536, 1546},  // would cross into the next page
      {1020, 6, 1024, 1030},
      {500, 38, 1024, 1062},   // would straddle page 0's end; page 1 is skipped
      {510, 2, 1024, 1026},    // would end exactly on 512
      {1530, 6, 1536, 1542},   // would end exactly on a page end
      {1024, 510, 1024, 1534}, // the largest area fits a fresh page
      {1026, 510, 1536, 2046},
      {128, 38, 128, 166},     // a new mailbox file's first record
      {1200, 0, 1200, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "end " << c.end << " size " << c.size);
    const auto placed = PlaceArea(c.end, c.size);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->area, c.area);
    EXPECT_EQ(placed->end, c.new_end);
  }
}

TEST(PlaceArea, RefusesWhatCanNeverBePlaced) {
  EXPECT_FALSE(PlaceArea(1024, 511).has_value());
  EXPECT_FALSE(PlaceArea(1024, 512).has_value());
  EXPECT_FALSE(PlaceArea(1024, 4000).has_value());
  // From 0x7FFFFF00 only 256 bytes are left in the page, and the next page starts at 0x80000000,
  // over the limit. From 0x7FFFFE00 the same size fills a fresh page up to 0x7FFFFFFE, which still
  // passes.
  EXPECT_FALSE(PlaceArea(0x7FFFFF00u, 510).has_value());  // past 2^31 - 1
  EXPECT_TRUE(PlaceArea(0x7FFFFE00u, 510).has_value());
}

TEST(PlaceArea, AGrowingFileNeverPutsAnAreaAcrossAPageOrIntoPageOne) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> half_size(0, 255);
  std::uint32_t end = 128;
  DBP last_end = end;
  for (int i = 0; i < 5000; ++i) {
    // Doubling 0 to 255 gives even sizes from 0 to 510, so each request can be placed and the end
    // stays even.
    const std::uint32_t size = 2 * half_size(random);
    const auto placed = PlaceArea(end, size);
    ASSERT_TRUE(placed.has_value());
    ASSERT_GE(placed->area, last_end);
    ASSERT_EQ(placed->end, placed->area + size);
    if (size > 0) {
      ASSERT_TRUE(DbPage::FitsInPage(placed->area, size)) << placed->area << " " << size;
    }
    ASSERT_NE(placed->end, 512u);
    end = last_end = placed->end;
  }
}

TEST(StoreBytes, TakesAnEvenAreaAndCopiesTheCallersBytes) {
  MemoryRecordStore file(1024);
  file.BeginUpdate();
  const std::array<std::uint8_t, 5> text{'H', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(StoreBytes(5, text.data(), file), 1024u);
  EXPECT_EQ(file.End(), 1030u);
  std::array<std::uint8_t, 6> stored{};
  file.ReadBytes(1024, stored.data(), stored.size());
  EXPECT_EQ(stored, (std::array<std::uint8_t, 6>{'H', 'e', 'l', 'l', 'o', 0}));
  // The sixth byte of the area is not written; it reads 0 above because the store already held 0
  // there.
  EXPECT_EQ(file.bytes_written(), 4u + 5u);  // the end pointer and the five bytes
  file.EndUpdate();
}

TEST(AllocateZeroed, ZeroesTheAreaAndLinksIt) {
  MemoryRecordStore file(1530);
  file.PutLong(1536, 0xDEADBEEF);  // stale bytes where the area will go
  file.BeginUpdate();
  EXPECT_EQ(AllocateZeroed(10, 200, file), 1536u);
  EXPECT_EQ(file.End(), 1546u);
  EXPECT_EQ(file.ReadLong(1536), 0u);
  EXPECT_EQ(file.ReadLong(200), 1536u);
  // The area takes 8 bytes from 1546. A link place of 0 stores no link: offset 0 holds the end
  // pointer, which must read 1554 afterwards.
  EXPECT_EQ(AllocateZeroed(7, 0, file), 1546u);  // an odd size keeps the next area even
  EXPECT_EQ(file.End(), 1554u);
  file.EndUpdate();
}

TEST(AllocateZeroed, ARequestThatCanNeverFitFailsAtOnceLeavingTheFileAlone) {
  // 511 is one over the largest area, and 0xFFFFFFFF would wrap to 0 if it were rounded up to even
  // before the size check.
  for (std::uint32_t size : {511u, 600u, 5000u, 0xFFFFFFFFu}) {
    MemoryRecordStore file(1530);
    file.BeginUpdate();
    EXPECT_EQ(FatalCodeOf([&] { AllocateZeroed(size, 200, file); }), err::kFileTooLarge) << size;
    EXPECT_EQ(file.End(), 1530u);
    EXPECT_EQ(file.bytes_written(), 0u);
  }
}

TEST(AllocateZeroed, AFileThatWouldPassTwoGigabytesFails) {
  MemoryRecordStore file(0x7FFFFF00u);
  file.BeginUpdate();
  EXPECT_EQ(FatalCodeOf([&] { AllocateZeroed(510, 0, file); }), err::kFileTooLarge);
  EXPECT_EQ(file.End(), 0x7FFFFF00u);
}

TEST(AllocateZeroed, ADamagedEndPointerIsRefusedBeforeAnythingIsWritten) {
  // 0 and 100 lie before 128, where a new mailbox file's first record goes; 512 and 700 are in
  // page 1, 1025 is odd and 0x80000000 is past 2^31 - 1.
  for (std::uint32_t end : {0u, 100u, 512u, 700u, 1025u, 0x80000000u}) {
    MemoryRecordStore file(end);
    file.BeginUpdate();
    EXPECT_EQ(FatalCodeOf([&] { AllocateZeroed(8, 0, file); }), err::kBadRecordId) << end;
    EXPECT_EQ(file.bytes_written(), 0u) << end;
  }
}

TEST(AllocateZeroed, NeedsAnUpdate) {
  MemoryRecordStore file(1024);
  EXPECT_EQ(FatalCodeOf([&] { AllocateZeroed(8, 0, file); }), err::kBadRecordId);
}

}  // namespace
}  // namespace po
