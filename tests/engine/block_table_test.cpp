/*
 * Checks numbered entries kept in linked blocks, where each block is a 4-byte next link followed
 * by 16 entries. A chain holds the entries directly; a two-level table has a chain of level-1
 * blocks whose entries link to level-2 blocks, and a three-level table puts group blocks above
 * that. The Get functions make missing blocks and need an update, while the Find functions return
 * 0 for a missing block and write nothing. Tests therefore build with Get inside an update, then
 * look up with Find and compare addresses. TableCursor walks the same tables in number order.
 */
#include "engine/storage/block_table.h"

#include <gtest/gtest.h>

#include "engine/files/db_header.h"
#include "tests/support/memory_record_store.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCodeOf;
using test::MemoryRecordStore;

constexpr DBP kRoot = header::kEntryNumberTable;  // any header link will do

class BlockTableTest : public ::testing::Test {
 protected:
  MemoryRecordStore file_{1024};
};

TEST_F(BlockTableTest, ChainEntrySeventeenLiesInTheSecondBlockAndMakesBoth) {
  file_.BeginUpdate();
  // Entry 17 is (17 - 1) / 16 = 1 block along the chain and first in that block, so it sits right
  // after the next link.
  const DBP entry17 = GetChainEntry(kRoot, 4, 17, file_);
  const DBP first = file_.ReadLong(kRoot);
  const DBP second = file_.ReadLong(first);
  EXPECT_EQ(first, 1024u);
  EXPECT_EQ(second, 1024u + BlockSize(4));
  EXPECT_EQ(entry17, second + 4);
  EXPECT_EQ(GetChainEntry(kRoot, 4, 16, file_), first + 4 + 15 * 4);
  EXPECT_EQ(GetChainEntry(kRoot, 4, 1, file_), first + 4);
  EXPECT_EQ(file_.End(), 1024u + 2 * BlockSize(4));  // nothing more was made
  file_.EndUpdate();
  EXPECT_EQ(FindChainEntry(kRoot, 4, 17, file_), entry17);
  EXPECT_EQ(FindChainEntry(kRoot, 4, 33, file_), 0u);
}

TEST_F(BlockTableTest, FindingMakesNothing) {
  // Outside an update any write would be fatal.
  EXPECT_EQ(FindChainEntry(kRoot, 8, 1, file_), 0u);
  EXPECT_EQ(FindTableEntry(kRoot, 8, 300, file_), 0u);
  EXPECT_EQ(file_.End(), 1024u);
}

// One level-1 block links to 16 level-2 blocks of 16 entries, which covers 256 numbers. Number 257
// is thus the first entry of the first level-2 block under the second level-1 block.
TEST_F(BlockTableTest, TableEntryTwoHundredFiftySevenNeedsASecondLevelOneBlock) {
  file_.BeginUpdate();
  const DBP entry1 = GetTableEntry(kRoot, 8, 1, file_);
  const DBP entry257 = GetTableEntry(kRoot, 8, 257, file_);
  file_.EndUpdate();
  const DBP level1 = file_.ReadLong(kRoot);
  const DBP level1_next = file_.ReadLong(level1);
  ASSERT_NE(level1_next, 0u);
  EXPECT_EQ(entry1, file_.ReadLong(level1 + 4) + 4);
  EXPECT_EQ(entry257, file_.ReadLong(level1_next + 4) + 4);
  EXPECT_EQ(FindTableEntry(kRoot, 8, 257, file_), entry257);
  EXPECT_EQ(FindTableEntry(kRoot, 8, 17, file_), 0u);  // its level-2 block was never made
  // Level-2 entry positions follow (n - 1) mod 16.
  file_.BeginUpdate();
  EXPECT_EQ(GetTableEntry(kRoot, 8, 260, file_), entry257 + 3 * 8);
  file_.EndUpdate();
}

TEST_F(BlockTableTest, NumbersBelowOneAndOversizedEntriesAreOutOfRange) {
  file_.BeginUpdate();
  EXPECT_EQ(FatalCodeOf([&] { GetChainEntry(kRoot, 4, 0, file_); }), err::kBlockIndexRange);
  file_.BeginUpdate();
  EXPECT_EQ(FatalCodeOf([&] { GetTableEntry(kRoot, 4, -1, file_); }), err::kBlockIndexRange);
  EXPECT_EQ(FatalCodeOf([&] { FindTableEntry(kRoot, 4, 0, file_); }), err::kBlockIndexRange);
  // 16 entries of 32 bytes plus the link make 516 bytes, more than one area can hold.
  EXPECT_EQ(FatalCodeOf([&] { FindChainEntry(kRoot, 32, 1, file_); }), err::kBlockIndexRange);
  // A limit of 0 is an error here, whereas FindNumberedEntry takes it to mean that there is no
  // three-level table.
  EXPECT_EQ(FatalCodeOf([&] { FindTableEntry3(kRoot, 0, 4, 5, file_); }), err::kBlockIndexRange);
}

// A three-level table as another program built it: limit 300; numbers
// above it hang from the next link of the group block that holds 300.
class ThreeLevelTest : public BlockTableTest {
 protected:
  static constexpr DBP kRecord = 1024;
  static constexpr DBP kLimit = kRecord + kEntryTableLimitField;
  // The root link directly follows the 4-byte limit in the record.
  static constexpr DBP kRootLink = kLimit + 4;

  void SetUp() override {
    // Moves the end past the record first; otherwise the blocks made below would be placed over
    // it.
    file_.SetEnd(kRecord + 128);
    file_.PutLong(header::kMainRecord, kRecord);
    file_.PutLong(kLimit, 300);
    file_.BeginUpdate();
    // The entries of this two-level table are links to group blocks. Group 1 covers numbers 1 to
    // 256 and group 2 starts at 257, so the limit of 300 falls in group 2.
    group1_ = GetTableEntry(kRootLink, 4, 1, file_);
    group2_ = GetTableEntry(kRootLink, 4, 2, file_);
    file_.WriteLong(group1_, MakeBlock());
    file_.WriteLong(group2_, MakeBlock());
    file_.EndUpdate();
  }

  // Places a zeroed block at the end by hand and moves the end pointer at offset 0 past it. It
  // does no page check, which works because the few blocks made in SetUp stay within the page that
  // starts at 1024.
  DBP MakeBlock() {
    const DBP block = file_.End();
    file_.ZeroBytes(block, BlockSize(4));
    file_.WriteLong(0, block + BlockSize(4));
    return block;
  }

  DBP group1_ = 0;
  DBP group2_ = 0;
};

TEST_F(ThreeLevelTest, FindsNumbersThroughTheGroupBlocks) {
  file_.BeginUpdate();
  const DBP g1 = file_.ReadLong(group1_);
  const DBP g2 = file_.ReadLong(group2_);
  // Each of a group block's 16 links heads a block of 16 entries, so GetChainEntry can use the
  // link's own address as its root.
  const DBP five = GetChainEntry(g1 + 4, 4, 5, file_);               // group 1, link 0
  const DBP n290 = GetChainEntry(g2 + 4 + 4 * 2, 4, 2, file_);       // 290 = 256 + 2 x 16 + 2
  const DBP n400 = GetTableEntry(g2, 4, 100, file_);                 // 400 - 300 under group 2's next link
  const DBP two_level = GetTableEntry(header::kEntryNumberTable, 4, 5, file_);
  file_.EndUpdate();

  EXPECT_EQ(FindTableEntry3(kRootLink, 300, 4, 5, file_), five);
  EXPECT_EQ(FindTableEntry3(kRootLink, 300, 4, 290, file_), n290);
  EXPECT_EQ(FindTableEntry3(kRootLink, 300, 4, 400, file_), n400);
  EXPECT_EQ(FindTableEntry3(kRootLink, 300, 4, 6, file_), five + 4);
  EXPECT_EQ(FindTableEntry3(kRootLink, 300, 4, 20, file_), 0u);  // link 1 of group 1 is empty

  // Up to 2048 only the header's table counts.
  EXPECT_EQ(FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, 5, file_), two_level);
}

TEST_F(ThreeLevelTest, LargeNumbersTryTheThreeLevelTableFirstThenTheHeadersTable) {
  file_.PutLong(kLimit, 2100);
  file_.BeginUpdate();
  const DBP g1 = file_.ReadLong(group1_);
  // 2049..2100 would be in group 9, which does not exist; 2101 and above
  // hang from group 9's block too, so they fall back to the header's table.
  const DBP header_entry = GetTableEntry(header::kEntryNumberTable, 4, 2200, file_);
  file_.EndUpdate();
  EXPECT_EQ(FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, 2200, file_), header_entry);

  // With a limit of 10 the numbers above it hang from group 1's next link, counted from 11 as 1,
  // so 2200 becomes 2190. The header's entry for 2200 still exists, so finding the other one shows
  // which table is tried first.
  file_.PutLong(kLimit, 10);
  file_.BeginUpdate();
  const DBP above = GetTableEntry(g1, 4, 2200 - 10, file_);
  file_.EndUpdate();
  EXPECT_EQ(FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, 2200, file_), above);
  file_.PutLong(kLimit, 0);
  EXPECT_EQ(FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, 2200, file_), header_entry);
  // Number 0 gives 0 here, where FindTableEntry would raise an error.
  EXPECT_EQ(FindNumberedEntry(header::kEntryNumberTable, kEntryTableLimitField, 4, 0, file_), 0u);
}

TEST_F(BlockTableTest, TheCursorWalksEntriesInOrderAndStopsAtAMissingBlock) {
  file_.BeginUpdate();
  GetTableEntry(kRoot, 8, 1, file_);
  GetTableEntry(kRoot, 8, 20, file_);
  // Number 60 is in the fourth level-2 block. The third, for 33 to 48, is missing, so the cursor
  // ends after 32 and never reaches 60.
  GetTableEntry(kRoot, 8, 60, file_);  // beyond a missing level-2 block
  file_.EndUpdate();
  TableCursor cursor(file_, kRoot, 8, TableCursor::Missing::kStop);
  for (std::int32_t n = 1; n <= 32; ++n) {
    ASSERT_EQ(cursor.Next(), FindTableEntry(kRoot, 8, n, file_)) << n;
    ASSERT_EQ(cursor.number(), n);
  }
  EXPECT_EQ(cursor.Next(), 0u);
  // Once stopped, the cursor stays stopped, and a missing block does not count as damage.
  EXPECT_EQ(cursor.Next(), 0u);
  EXPECT_FALSE(cursor.damaged());
}

// Links of a damaged file: past the end pointer, in the key page, odd, in
// the header, reaching the page check.
TEST_F(BlockTableTest, ALinkOutsideTheFileIsAClearErrorNeverAWildWrite) {
  // 1024 + 480 is even and inside the file, but a block of 4 + 16 x 4 = 68 bytes there would run
  // past the page end at 1536.
  for (DBP bad : {DBP{4096}, DBP{600}, DBP{1025}, DBP{64}, DBP{1024 + 480}, DBP{0xFFFFFF00u}}) {
    SCOPED_TRACE(bad);
    MemoryRecordStore file(2048);
    file.PutLong(kRoot, bad);
    EXPECT_EQ(FatalCodeOf([&] { FindTableEntry(kRoot, 4, 1, file); }), err::kBadRecordId);
    EXPECT_EQ(FatalCodeOf([&] { FindChainEntry(kRoot, 4, 1, file); }), err::kBadRecordId);
    file.BeginUpdate();
    EXPECT_EQ(FatalCodeOf([&] { GetTableEntry(kRoot, 4, 1, file); }), err::kBadRecordId);
    EXPECT_EQ(file.bytes_written(), 0u);
    // The cursor reports a bad link through damaged() instead of a fatal error, even when it may
    // make blocks.
    TableCursor cursor(file, kRoot, 4, TableCursor::Missing::kMake);
    EXPECT_EQ(cursor.Next(), 0u);
    EXPECT_TRUE(cursor.damaged());
  }
}

TEST_F(BlockTableTest, AChainThatLoopsBackIsCaughtInsteadOfWalkedForever) {
  file_.BeginUpdate();
  // Entry 1 lies 4 bytes into its block, so stepping back 4 gives the block's own address.
  const DBP first = GetChainEntry(kRoot, 4, 1, file_) - 4;
  file_.WriteLong(first, first);  // the block's next link names itself
  file_.EndUpdate();
  // Without a loop check this would take about 134 million steps round the same block and then
  // return an address that looks valid.
  EXPECT_EQ(FatalCodeOf([&] { FindChainEntry(kRoot, 4, 0x7FFFFFFF, file_); }), err::kBadRecordId);
  file_.BeginUpdate();
  EXPECT_EQ(FatalCodeOf([&] { GetChainEntry(kRoot, 4, 0x7FFFFFFF, file_); }), err::kBadRecordId);
}

}  // namespace
}  // namespace po
