/*
 * Checks a bitmap that hands out numbers from 1 upwards, always the lowest clear one. Its 32-bit
 * words are the 4-byte entries of a two-level block table, so it grows by making blocks as that
 * table does. The fixture opens an update before each test because setting words and allocating
 * bits write to the file; testing a bit needs none.
 */
#include "engine/storage/bitmap.h"

#include <gtest/gtest.h>

#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "tests/support/memory_record_store.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCodeOf;
using test::MemoryRecordStore;

constexpr DBP kBitmap = header::kUserBitmap;

class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { file_.BeginUpdate(); }
  void SetWord(std::int32_t k, std::uint32_t value) {
    file_.WriteLong(GetTableEntry(kBitmap, 4, k, file_), value);
  }
  // Only for words whose block exists: for a missing one FindTableEntry gives 0, and reading there
  // would return the end pointer.
  std::uint32_t Word(std::int32_t k) { return file_.ReadLong(FindTableEntry(kBitmap, 4, k, file_)); }

  MemoryRecordStore file_{1024};
};

TEST(BitPlace, NumbersMapToWordsAndBits) {
  struct Case {
    std::int32_t n, word;
    std::uint32_t mask;
  };
  // The word is (n - 1) / 32 + 1 and the bit (n - 1) mod 32, so 33 is bit 0 of word 2.
  for (const Case& c : {Case{1, 1, 1u}, Case{32, 1, 0x80000000u}, Case{33, 2, 1u}, Case{34, 2, 2u}}) {
    EXPECT_EQ(PlaceOfBit(c.n).word, c.word) << c.n;
    EXPECT_EQ(PlaceOfBit(c.n).mask, c.mask) << c.n;
  }
  EXPECT_EQ(LowestClearBit(0x00000005u), 1);
  EXPECT_EQ(LowestClearBit(0x7FFFFFFFu), 31);
  EXPECT_EQ(LowestClearBit(0xFFFFFFFFu), -1);
}

TEST_F(BitmapTest, SkipsFullWordsAndTakesTheLowestClearBit) {
  SetWord(1, 0xFFFFFFFFu);
  // Binary 101 has bit 1 clear, which is number 32 + 1 + 1 = 34; with that set the next clear bit
  // is 3, number 36.
  SetWord(2, 0x00000005u);
  EXPECT_EQ(AllocateBit(kBitmap, file_), 34);
  EXPECT_EQ(Word(2), 0x00000007u);
  EXPECT_EQ(AllocateBit(kBitmap, file_), 36);
}

TEST_F(BitmapTest, AnEmptyBitmapHandsOutOneTwoThreeAndReusesAClearedBit) {
  EXPECT_EQ(AllocateBit(kBitmap, file_), 1);
  EXPECT_EQ(AllocateBit(kBitmap, file_), 2);
  EXPECT_EQ(AllocateBit(kBitmap, file_), 3);
  ClearBit(kBitmap, 2, file_);
  EXPECT_FALSE(TestBit(kBitmap, 2, file_));
  EXPECT_TRUE(TestBit(kBitmap, 3, file_));
  EXPECT_EQ(AllocateBit(kBitmap, file_), 2);
  EXPECT_EQ(AllocateBit(kBitmap, file_), 4);
}

TEST_F(BitmapTest, GrowsIntoNewBlocksWithoutBound) {
  for (std::int32_t k = 1; k <= 256; ++k) SetWord(k, 0xFFFFFFFFu);  // a whole level-1 block
  const std::uint32_t end = file_.End();
  EXPECT_EQ(AllocateBit(kBitmap, file_), 256 * 32 + 1);
  EXPECT_GT(file_.End(), end);  // a second level-1 block and its first level-2 block
  EXPECT_TRUE(TestBit(kBitmap, 8193, file_));
}

TEST_F(BitmapTest, BitNumbersBelowOneAreOutOfRange) {
  EXPECT_EQ(FatalCodeOf([&] { ClearBit(kBitmap, 0, file_); }), err::kBlockIndexRange);
  EXPECT_EQ(FatalCodeOf([&] { TestBit(kBitmap, -5, file_); }), err::kBlockIndexRange);
}

TEST_F(BitmapTest, TestingABitMakesNothing) {
  file_.EndUpdate();
  // Number 5000 would be in word 157, whose block does not exist; with the update ended, making it
  // would be fatal.
  EXPECT_FALSE(TestBit(kBitmap, 5000, file_));
  EXPECT_EQ(file_.End(), 1024u);
}

TEST_F(BitmapTest, AFullBitmapWhoseChainLoopsBackEndsInAnError) {
  for (std::int32_t k = 1; k <= 256; ++k) SetWord(k, 0xFFFFFFFFu);
  const DBP level1 = file_.ReadLong(kBitmap);
  // The block's first four bytes are its next link. Pointing it at itself makes word 257 lead back
  // to the full words, a search that would never end unchecked.
  file_.WriteLong(level1, level1);
  EXPECT_EQ(FatalCodeOf([&] { AllocateBit(kBitmap, file_); }), err::kBadRecordId);
}

}  // namespace
}  // namespace po
