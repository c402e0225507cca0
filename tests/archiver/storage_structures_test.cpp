// The storage structures on a locked dirvault: the placement rule, block
// chains and tables, bitmaps, three-level tables, the profile chain, the
// numbered file names and the scrambled files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/dos_calls.h"
#include "archiver/storage/bitmap_slots.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/numbered_files.h"
#include "archiver/storage/profile_records.h"
#include "archiver/storage/space_allocation.h"
#include "engine/files/column_scramble.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "engine/storage/block_table.h"
#include "engine/storage/page_table_store.h"
#include "tests/archiver/files_test_fixture.h"

namespace po::archiver {
namespace {

// Checks the stored layout that space allocation, block tables, bitmaps, numbered look-ups,
// profile chains and scrambled files produce. The dirvault tests write raw values through the
// storage calls and compare the positions that come back with ones worked out by hand. They share
// a fixture that hands them dirvault open and locked. Space is taken at the end pointer kept at
// DBP 0, and tables, bitmaps and chains hang from link fields that hold 0 until a first block is
// made. The large-number test also reads the same directory through the mail engine and expects
// both look-ups to agree.
constexpr Dbp kPostOfficeRecord = po::test::PostOfficeBuilder::kPostOfficeRecord;
constexpr Dbp kFreeLink = 78;  // the free-extent table's link, unused by the blank post office

class StorageTest : public test::ArchiverTest {
 protected:
  // Leaves dirvault locked because the tests write to it from the start. After a call caught by
  // EndOf, the tests open and lock it again themselves.
  void SetUp() override {
    Build(1);
    OpenDirvault(dirvault_);
    LockDbFile(dirvault_);
  }

  // Lets the following reads start from a newly opened file. The file is then open but no longer
  // locked, so a test that writes again must call LockDbFile first.
  void CommitAndReopen() {
    ASSERT_TRUE(UnlockDbFile(dirvault_));
    CloseDbFile(dirvault_, true);
    OpenDirvault(dirvault_);
  }

  DbFileObject dirvault_;
};

// Pages are 512 bytes, and an item must end before the next boundary: 1500 + 10 = 1510 stays,
// while 1530 + 6 = 1536 touches the boundary and moves to 1536. From 500, an item of 20 bytes
// would move to 512, but that is page 1, so it goes on to 1024.
TEST_F(StorageTest, SpaceIsTakenByThePlacementRule) {
  struct Case {
    std::uint32_t end;
    std::uint32_t size;
    Dbp item;
    std::uint32_t new_end;
  } cases[] = {
      {1000, 30, 1024, 1054},  // would cross the boundary
      {1000, 24, 1024, 1048},  // would end exactly on it
      {1500, 10, 1500, 1510},
      {1020, 6, 1024, 1030},
      {1530, 6, 1536, 1542},
      {1530, 10, 1536, 1546},
      {500, 20, 1024, 1044},  // never into page 1
      {128, 64, 128, 192},
  };
  for (const Case& c : cases) {
    // Each case plants its own end pointer. The link argument 0 means that no link is filled in:
    // DBP 0 still holds the new end afterwards, not the item's position.
    WriteDbLong(dirvault_, 0, c.end);
    EXPECT_EQ(AllocateDbSpace(dirvault_, 0, c.size), c.item) << c.end << " + " << c.size;
    EXPECT_EQ(ReadDbLong(dirvault_, 0), c.new_end) << c.end << " + " << c.size;
  }
}

TEST_F(StorageTest, AllocationZeroesLinksAndCopiesOddBlobs) {
  const Dbp end = ReadDbLong(dirvault_, 0);
  const Dbp item = AllocateDbSpace(dirvault_, kFreeLink, 12);
  EXPECT_EQ(ReadDbLong(dirvault_, kFreeLink), item);
  const std::uint8_t* bytes = MapDbOffset(dirvault_, item, 12);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 12), std::vector<std::uint8_t>(12, 0));
  const Dbp blob = AppendDbBlob(dirvault_, 5, "abcde");
  // The blob follows the 12-byte item directly, and its 5 bytes take up 6, so the end moves by 12
  // + 6 = 18. These sums hold only while both pieces fit in the page where the old end lies.
  EXPECT_EQ(blob, end + 12);
  EXPECT_EQ(ReadDbLong(dirvault_, 0), end + 18);
  EXPECT_EQ(std::memcmp(MapDbOffset(dirvault_, blob, 5), "abcde", 5), 0);
}

TEST_F(StorageTest, AFileThatWouldPassTwoGigabytesOrAnItemLargerThanAPageIsRefused) {
  // The first pair would carry the end past 0x7FFFFFFF. The second fails on size alone: 511 bytes
  // are refused even though a page has 512.
  for (const auto& [end, size] : {std::pair<std::uint32_t, std::uint32_t>{0x7FFFFFF0u, 40}, {2000, 511}}) {
    WriteDbLong(dirvault_, 0, end);
    // A lambda cannot capture a structured binding before C++20, hence the plain copy.
    const std::uint32_t asked = size;
    const test::Ending ending = EndOf([&] { AllocateDbSpace(dirvault_, 0, asked); });
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.text, "Database file too large.\n");
    OpenDirvault(dirvault_);
    LockDbFile(dirvault_);
  }
}

TEST_F(StorageTest, ChainsAndTablesGrowBlockByBlock) {
  const Dbp end = ReadDbLong(dirvault_, 0);
  // A block is a 4-byte next link followed by 16 entries, so entry 17 is the first of the second
  // block, and asking for it makes both blocks.
  const Dbp entry17 = GetIndexEntry(dirvault_, kFreeLink, 8, 17);
  const Dbp first = ReadDbLong(dirvault_, kFreeLink);
  const Dbp second = ReadDbLong(dirvault_, first);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(entry17, second + 4);
  // Only a lower bound, since moving a block to a new page can leave a gap before it.
  EXPECT_GT(ReadDbLong(dirvault_, 0), end + 2 * BlockBytes(8) - 1);
  EXPECT_EQ(FindIndexEntry(dirvault_, kFreeLink, 8, 16), first + 4 + 15 * 8);
  EXPECT_EQ(FindIndexEntry(dirvault_, kFreeLink, 8, 33), 0u);
  // Block 2 already exists, so extending to it returns it and adds nothing; extending to 3 below
  // does add a block.
  EXPECT_EQ(ExtendChain(dirvault_, kFreeLink, BlockBytes(8), 2), second);
  EXPECT_EQ(WalkChain(dirvault_, kFreeLink, 2), second);
  EXPECT_EQ(WalkChain(dirvault_, kFreeLink, 3), 0u);
  EXPECT_NE(ExtendChain(dirvault_, kFreeLink, BlockBytes(8), 3), 0u);
  EXPECT_NE(WalkChain(dirvault_, kFreeLink, 3), 0u);

  // One level-one block reaches 16 * 16 = 256 entries, so 257 needs a second one. The leaf block
  // for 256 is not made along the way, which is why looking it up gives 0.
  const Dbp e257 = GetIndexEntry2(dirvault_, 14, 4, 257);
  EXPECT_EQ(FindIndexEntry2(dirvault_, 14, 4, 257), e257);
  const Dbp level_one = ReadDbLong(dirvault_, 14);
  EXPECT_NE(ReadDbLong(dirvault_, level_one), 0u);  // a second level-one block
  EXPECT_EQ(FindIndexEntry2(dirvault_, 14, 4, 256), 0u);
}

TEST_F(StorageTest, NumbersOfZeroOrBelowAreOutOfRange) {
  const std::function<void()> calls[] = {
      [&] { GetIndexEntry(dirvault_, kFreeLink, 4, 0); },
      [&] { FindIndexEntry2(dirvault_, kFreeLink, 4, -1); },
      [&] { WalkChain(dirvault_, kFreeLink, 0); },
      [&] { ExtendChain(dirvault_, kFreeLink, 68, -3); },
      [&] { FreeBitmapSlot(dirvault_, 34, 0); },
      [&] { GetIndexEntry(dirvault_, kFreeLink, 40, 1); },  // a block that would not fit a page
  };
  for (const auto& call : calls) {
    const test::Ending ending = EndOf(call);
    EXPECT_EQ(ending.code, 1);
    EXPECT_EQ(ending.text, "database index out of range.\n");
    OpenDirvault(dirvault_);
    LockDbFile(dirvault_);
  }
  // The look-ups by number answer "not found" for such numbers instead of ending the program: 0
  // for an entry, -1 for a message position.
  EXPECT_EQ(EntryByNumber(dirvault_, 0), 0u);
  EXPECT_EQ(MessagePosition(dirvault_, -7), -1);
}

TEST_F(StorageTest, BitmapSlotsCountFromOneAndWordsFromBitZero) {
  EXPECT_EQ(AllocateBitmapSlot(dirvault_, 34), 1);
  for (int slot = 2; slot <= 40; ++slot) EXPECT_EQ(AllocateBitmapSlot(dirvault_, 34), slot);
  // Slots 33 to 40 are the low eight bits of word 2, hence 0xFF; freeing 33 clears bit 0, and the
  // next allocation takes that lowest free slot again.
  const Dbp word2 = FindIndexEntry2(dirvault_, 34, 4, 2);
  EXPECT_EQ(ReadDbLong(dirvault_, word2), 0xFFu);
  FreeBitmapSlot(dirvault_, 34, 33);
  EXPECT_EQ(ReadDbLong(dirvault_, word2), 0xFEu);
  EXPECT_EQ(AllocateBitmapSlot(dirvault_, 34), 33);
  // First word full, second 0b101: the next slot is 34.
  WriteDbLong(dirvault_, word2, 5);
  EXPECT_EQ(AllocateBitmapSlot(dirvault_, 34), 34);
  FreeBitmapSlot(dirvault_, 34, 5000);  // a word never made: nothing to clear, nothing made
  EXPECT_EQ(FindIndexEntry2(dirvault_, 34, 4, 157), 0u);
}

// The 256 full words fill everything one level-one block reaches, so the next slot, 8193, is bit 0
// of word 257. The limit of 40 reads fails a search that reads the file once for each word it
// passes.
TEST_F(StorageTest, ABitmapPastOneLevelOneBlockIsWalkedOnce) {
  for (std::int32_t word = 1; word <= 256; ++word) {
    WriteDbLong(dirvault_, GetIndexEntry2(dirvault_, 34, 4, word), 0xFFFFFFFFu);
  }
  const int reads = faults_.Calls(FaultOp::kRead);
  EXPECT_EQ(AllocateBitmapSlot(dirvault_, 34), 256 * 32 + 1);
  EXPECT_LT(faults_.Calls(FaultOp::kRead) - reads, 40);
}

// A three-level table made by hand, as an older program left it: limit
// 4096, numbers above it in the table under the limit's group block.
TEST_F(StorageTest, LargeNumbersAreFoundInTheThreeLevelTableFirst) {
  const Dbp head = kPostOfficeRecord + 24;
  const std::int32_t limit = 4096;
  // Returns the block for the 256 numbers around n, making it when absent: 2049 falls in group
  // 2048 / 256 + 1 = 9, and 4096 in group 16.
  auto group_block = [&](std::int32_t n) {
    const Dbp group_entry = GetIndexEntry2(dirvault_, head, 4, (n - 1) / 256 + 1);
    if (ReadDbLong(dirvault_, group_entry) == 0) AllocateDbSpace(dirvault_, group_entry, BlockBytes(4));
    return ReadDbLong(dirvault_, group_entry);
  };
  auto put3 = [&](std::int32_t n, std::uint32_t value) {
    const std::int32_t q = n - 1;
    // Each entry of the group block is itself the link of a chain for 16 numbers. For 4096, q is
    // 4095, so the link is the last one, at offset 4 + 4 * 15, and the value goes into entry 16.
    const Dbp chain = group_block(n) + 4 + 4 * static_cast<Dbp>((q % 256) / 16);
    WriteDbLong(dirvault_, GetIndexEntry(dirvault_, chain, 4, q % 16 + 1), value);
  };
  WriteDbLong(dirvault_, kPostOfficeRecord + 20, static_cast<std::uint32_t>(limit));
  put3(2049, 0xAAAA);
  put3(4096, 0xBBBB);
  // The next link at the start of the limit's group block serves as the head of a two-level table,
  // indexed by the number less the limit: 4101 - 4096 = 5.
  WriteDbLong(dirvault_, GetIndexEntry2(dirvault_, group_block(limit), 4, 5), 0xCCCC);  // number 4101
  WriteDbLong(dirvault_, GetIndexEntry2(dirvault_, 14, 4, 3000), 0xDDDD);
  // 2049 is now in both tables with different values, so the result shows which one is asked
  // first.
  WriteDbLong(dirvault_, GetIndexEntry2(dirvault_, 14, 4, 2049), 0xEEEE);
  WriteDbLong(dirvault_, GetIndexEntry2(dirvault_, 14, 4, 2048), 0x1234);
  CommitAndReopen();

  struct Case {
    std::int32_t number;
    Dbp entry;
  } cases[] = {{2049, 0xAAAA}, {4096, 0xBBBB}, {4101, 0xCCCC}, {3000, 0xDDDD}, {2048, 0x1234}, {5000, 0}};
  Session session(dir_.path(), "", 0, 0);
  ASSERT_EQ(session.OpenPostOffice(), err::kOk);
  PageTableStore store(*session.post_office_table());
  for (const Case& c : cases) {
    EXPECT_EQ(EntryByNumber(dirvault_, c.number), c.entry) << c.number;
    // The engine returns where the entry is stored, while EntryByNumber returns its value, so the
    // long is read before comparing.
    const DBP theirs = FindNumberedEntry(14, 20, 4, c.number, store);
    EXPECT_EQ(theirs == 0 ? 0u : store.ReadLong(theirs), c.entry) << c.number;
  }
  session.ClosePostOffice();

  // With the limit 0 the two-level table answers for 2049.
  LockDbFile(dirvault_);
  // The three-level entries stay in place; the limit alone decides whether they are consulted.
  WriteDbLong(dirvault_, kPostOfficeRecord + 20, 0);
  CommitAndReopen();
  EXPECT_EQ(EntryByNumber(dirvault_, 2049), 0xEEEEu);
}

// The head record keeps its next link at 54 and its type at 58, and is returned by its own
// position. Later records have the link at 0 and the type at 4, and are returned 10 bytes in. A
// search resumes after the cursor; running off the chain resets it to 0, so the next search starts
// from the head again.
TEST_F(StorageTest, ProfileRecordsAreFoundByTypeAlongTheChain) {
  const Dbp head = AllocateDbSpace(dirvault_, kProfileHeadLink, 64);
  WriteDbWord(dirvault_, head + 58, 5);
  const Dbp second = AllocateDbSpace(dirvault_, head + 54, 28);
  WriteDbWord(dirvault_, second + 4, 2);
  const Dbp third = AllocateDbSpace(dirvault_, second, 28);
  WriteDbWord(dirvault_, third + 4, 2);
  Dbp cursor = 0;
  EXPECT_EQ(FindProfileRecord(dirvault_, 5, cursor), head);
  EXPECT_EQ(cursor, head);
  EXPECT_EQ(FindProfileRecord(dirvault_, 2, cursor), second + 10);
  EXPECT_EQ(FindProfileRecord(dirvault_, 2, cursor), third + 10);
  EXPECT_EQ(FindProfileRecord(dirvault_, 2, cursor), 0u);
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(FindProfileRecord(dirvault_, 2, cursor), second + 10);
  cursor = 0;
  EXPECT_EQ(FindProfileRecord(dirvault_, 7, cursor), 0u);
}

// Up to 99999 the number is five decimal digits. From 100000 on it is the hexadecimal form of
// 0xA0000 + (number - 100000): 1000000 gives 655360 + 900000 = 1555360, which is 17BBA0. Extension
// 0 adds no extension.
TEST(NumberedFileNameTest, NumbersAndExtensionsTakeTheirForms) {
  struct Case {
    std::int32_t number;
    int extension;
    const char* name;
  } cases[] = {
      {12, 3, "D:\\TMP\\SEG00012.003"}, {0, 0, "D:\\TMP\\SEG00000"},     {99999, 0, "D:\\TMP\\SEG99999"},
      {100000, 0, "D:\\TMP\\SEGA0000"}, {100001, 12, "D:\\TMP\\SEGA0001.012"}, {1000000, 0, "D:\\TMP\\SEG17BBA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildNumberedFileName("D:\\TMP\\", "SEG", c.number, c.extension), c.name);
}

class ScrambledFileTest : public test::ArchiverTest {};

TEST_F(ScrambledFileTest, PiecesAreScrambledFromEachUnitsStart) {
  std::vector<std::uint8_t> data(1300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 5);
  const FileHandle out = DosCreate(Path("SEG00001"));
  ASSERT_EQ(WriteScrambledFile(out, 1300, data.data()), 1300u);
  std::array<std::uint8_t, 512> buffer{};
  std::uint32_t fill = 0;
  bool all_written = true;
  // The 600 bytes fill the buffer once, which writes 512 of them; the other 88 stay in the buffer
  // and never reach the file, so its size is 1300 + 512.
  for (int i = 0; i < 600; ++i) all_written &= BufferedPutByte(out, static_cast<std::uint8_t>(i), fill, buffer.data());
  EXPECT_TRUE(all_written);
  EXPECT_EQ(fill, 88u);
  DosClose(out);

  const std::string stored = dir_.ReadFile("SEG00001");
  ASSERT_EQ(stored.size(), 1300u + 512u);
  std::vector<std::uint8_t> expected(1300);
  // Scrambling starts anew every 512 bytes, so the pieces are 512, 512 and 276 long.
  for (std::size_t at = 0; at < 1300; at += 512) {
    po::ColumnScramble::Scramble(data.data() + at, expected.data() + at, std::min<std::size_t>(512, 1300 - at));
  }
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 1300), expected);

  const FileHandle in = DosOpen(Path("SEG00001"), kModeRead);
  std::vector<std::uint8_t> back(1300);
  EXPECT_EQ(ReadScrambledFile(in, 1300, back.data()), 1300u);
  EXPECT_EQ(back, data);
  std::vector<std::uint8_t> rest(1000);
  // Units count from where a read starts, not from the file's beginning: this one starts at 1300,
  // which is no multiple of 512, and still restores the buffered piece.
  EXPECT_EQ(ReadScrambledFile(in, 1000, rest.data()), 512u);  // the file ends
  for (int i = 0; i < 512; ++i) EXPECT_EQ(rest[i], static_cast<std::uint8_t>(i));
  DosClose(in);
}

}  // namespace
}  // namespace po::archiver
