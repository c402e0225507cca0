// The numbered index of a bulletin board over an in-memory dirvault: where
// a number's entry lies, the walks that skip missing blocks and deleted
// entries, and the cursor's cached first number.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/lists/bboard.h"
#include "engine/lists/titled_record.h"
#include "messages/lists/bboard_msg.h"
#include "messages/lists/board_index.h"
#include "tests/support/titled_fixture.h"

namespace po {
namespace {

// Remembers every number whose entry was looked for.
class CountingFile : public test::MemoryTitledFile {
 public:
  using MemoryTitledFile::MemoryTitledFile;
  DBP FindTableEntry(DBP root_link, std::size_t size, std::uint32_t n) override {
    asked.insert(n);
    return MemoryTitledFile::FindTableEntry(root_link, size, n);
  }
  std::set<std::uint32_t> asked;
};

class BoardIndexTest : public test::TitledFixture {
 protected:
  BoardIndexTest() {
    session_.set_login_state(2);
    boards_ = std::make_unique<BBoard>(&session_, PostOfficeFile());
    EXPECT_EQ(AddNamedEntry(boards_.get(), "#NEWS"), 0);
    board_ = boards_->Current();
  }

  // Gives numbers `live` a stored message, `deleted` an entry with slot 0,
  // and sets the last number.
  void Fill(const std::vector<std::uint32_t>& live, const std::vector<std::uint32_t>& deleted, std::uint16_t last) {
    TitledFile& file = *boards_->titled_file();
    TitledUpdate update(file);
    for (const std::uint32_t n : live) {
      file.WriteLong(file.GetTableEntry(board_ + titled_field::kMessages, 8, n), 1000 + n);
    }
    for (const std::uint32_t n : deleted) file.GetTableEntry(board_ + titled_field::kMessages, 8, n);
    file.WriteWord(board_ + titled_field::kHighestNumber, last);
    update.Commit();
  }

  // Where the index's blocks put entry `number`: level-one entry
  // (n - 1) / 16 names the block, the entry is (n - 1) mod 16 in it.
  DBP EntryPlace(std::uint32_t block, std::uint32_t entry) {
    const DBP level_one = dirvault_->Long(board_ + titled_field::kMessages);
    const DBP level_two = dirvault_->Long(level_one + 4 + 4 * block);
    return level_two == 0 ? 0 : level_two + 4 + 8 * entry;
  }

  std::unique_ptr<BBoard> boards_;
  DBP board_ = 0;
};

TEST_F(BoardIndexTest, ANumbersEntryLiesInItsBlock) {
  Fill({1, 16, 17, 33, 250}, {}, 250);
  TitledFile& file = *boards_->titled_file();
  struct Case {
    std::uint32_t number, block, entry;
  };
  for (const Case& c : std::vector<Case>{{1, 0, 0}, {16, 0, 15}, {17, 1, 0}, {33, 2, 0}, {250, 15, 9}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(file.FindTableEntry(board_ + titled_field::kMessages, 8, c.number), EntryPlace(c.block, c.entry));
    EXPECT_EQ(file.ReadLong(EntryPlace(c.block, c.entry)), 1000 + c.number);
  }
}

TEST_F(BoardIndexTest, WalksSkipMissingBlocksAndDeletedEntries) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> live, deleted;
    std::uint16_t last;
    std::vector<std::uint32_t> forward;
  };
  const std::vector<Case> cases = {
      {"a missing first block", {17, 18}, {}, 18, {17, 18}},
      {"a deleted entry", {1, 3}, {2}, 3, {1, 3}},
      {"a missing middle block", {2, 40}, {}, 40, {2, 40}},
      {"numbers past the last one are not messages", {1, 2}, {}, 1, {1}},
      {"only deleted entries", {}, {1, 2}, 2, {}},
      {"nothing posted", {}, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dirvault_ = test::MemoryDatabase::PostOffice();
    boards_ = std::make_unique<BBoard>(&session_, PostOfficeFile());
    ASSERT_EQ(AddNamedEntry(boards_.get(), "#NEWS"), 0);
    board_ = boards_->Current();
    Fill(c.live, c.deleted, c.last);
    CountingFile file(&session_, dirvault_, true);
    std::vector<std::uint32_t> forward;
    for (std::uint32_t n = NextLiveBoardNumber(file, board_, 0, c.last); n != 0;
         n = NextLiveBoardNumber(file, board_, n, c.last)) {
      forward.push_back(n);
    }
    EXPECT_EQ(forward, c.forward);
    if (std::string(c.what) == "a missing first block") {
      // One look at number 1 tells the block is missing: 2 to 16 are skipped.
      for (std::uint32_t n = 2; n <= 16; ++n) EXPECT_EQ(file.asked.count(n), 0u) << n;
    }
    std::vector<std::uint32_t> backward;
    for (std::uint32_t n = PreviousLiveBoardNumber(file, board_, c.last + 1u, 1); n != 0;
         n = PreviousLiveBoardNumber(file, board_, n, 1)) {
      backward.insert(backward.begin(), n);
    }
    EXPECT_EQ(backward, c.forward);
  }
}

TEST_F(BoardIndexTest, TheCursorCachesItsFirstNumber) {
  Fill({17, 18, 20}, {19}, 20);
  BBoardMsg messages(boards_.get());
  EXPECT_EQ(messages.Current(), 17u);
  EXPECT_EQ(messages.Next(), 18u);
  EXPECT_EQ(messages.Next(), 20u);
  EXPECT_EQ(messages.Next(), 0u);
  EXPECT_EQ(messages.Previous(), 18u);
  EXPECT_EQ(messages.Previous(), 17u);
  EXPECT_EQ(messages.Previous(), 0u) << "never below the cached first number";
  // Numbers below the first one never gain a message (they are not
  // reused), so the search does not look below it again.
  Fill({3}, {}, 20);
  EXPECT_EQ(messages.First(), 17u);
  EXPECT_EQ(messages.Last(), 20u);
  std::uint32_t slot = 0;
  std::uint32_t sequence = 7;
  messages.GetLinkNumbers(&slot, &sequence);
  EXPECT_EQ(slot, 1020u);
  EXPECT_EQ(sequence, 0u);
  EXPECT_EQ(messages.Add(nullptr, 0, nullptr), err::kFailure);
}

}  // namespace
}  // namespace po
