// Look-ups in a numbered table outside an update start from the blocks of
// its first-level chain that earlier look-ups found; once the file's pages
// are dropped (the change test) another station's relinking of that chain
// is followed, and an update never starts from remembered blocks.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "engine/storage/allocator.h"
#include "engine/storage/block_table.h"
#include "engine/storage/page_table_store.h"
#include "tests/support/fork_child.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

constexpr DBP kRoot = header::kEntryNumberTable;
constexpr std::int32_t kNumbers = 1200;  // five blocks of the first-level chain
constexpr std::int32_t kMoved = 1100;    // in the chain's fifth block
constexpr std::uint32_t kMovedValue = 8888;

class ChainMemoTest : public test::PostOfficeTest {
 protected:
  void SetUp() override {
    Build();
    auto s = OpenedSession();
    PageTableStore store(*s->post_office_table());
    store.BeginUpdate();
    for (std::int32_t n = 1; n <= kNumbers; ++n) {
      store.WriteLong(GetTableEntry(kRoot, 4, n, store), static_cast<std::uint32_t>(n));
    }
    store.EndUpdate();
    s->ClosePostOffice();
  }

  static std::uint32_t ValueOf(std::int32_t n, RecordStore& store) {
    const DBP at = FindTableEntry(kRoot, 4, n, store);
    return at == 0 ? 0 : store.ReadLong(at);
  }

  // Inside an update: a copy of the chain's fifth block takes its place,
  // whose second-level block for kMoved holds kMovedValue.
  static void RelinkFifthBlock(RecordStore& store) {
    DBP before = store.ReadLong(kRoot);
    for (int i = 0; i < 3; ++i) before = store.ReadLong(before);
    const DBP fifth = store.ReadLong(before);
    constexpr std::uint32_t kBlock = 4 + 16 * 4;
    std::array<std::uint8_t, kBlock> bytes{};
    store.ReadBytes(fifth, bytes.data(), bytes.size());
    const DBP copy = StoreBytes(kBlock, bytes.data(), store);
    const std::uint32_t group = static_cast<std::uint32_t>(kMoved - 1) / 16 % 16;
    const DBP second_level = store.ReadLong(fifth + 4 + 4 * group);
    store.ReadBytes(second_level, bytes.data(), bytes.size());
    const DBP new_level = StoreBytes(kBlock, bytes.data(), store);
    store.WriteLong(new_level + 4 + 4 * static_cast<std::uint32_t>((kMoved - 1) % 16), kMovedValue);
    store.WriteLong(copy + 4 + 4 * group, new_level);
    store.WriteLong(before, copy);
  }

  // Another station relinks the chain in an update of its own.
  void RelinkFifthBlockInChild() {
    const test::ChildResult relinked = test::RunInChild([this] {
      auto other = OpenedSession();
      PageTableStore store(*other->post_office_table());
      store.BeginUpdate();
      RelinkFifthBlock(store);
      store.EndUpdate();
      return 0;
    });
    ASSERT_TRUE(relinked.exited);
    ASSERT_EQ(relinked.status, 0);
  }
};

TEST_F(ChainMemoTest, AnotherStationsRelinkedChainIsFollowedOnceThePagesAreDropped) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  PageTableStore store(d);
  for (std::int32_t n : {kMoved, 300, kNumbers, kMoved}) ASSERT_EQ(ValueOf(n, store), static_cast<std::uint32_t>(n));
  RelinkFifthBlockInChild();
  ASSERT_TRUE(d.HasChanged());
  d.DropPages();
  EXPECT_EQ(ValueOf(kMoved, store), kMovedValue);
  EXPECT_EQ(ValueOf(kMoved - 1, store), static_cast<std::uint32_t>(kMoved - 1));
  EXPECT_EQ(ValueOf(300, store), 300u);
}

// An update walks the pages it reads afresh, and what it walks is not
// remembered beyond it: its own relinking is followed afterwards.
TEST_F(ChainMemoTest, AnUpdateNeitherUsesNorLeavesRememberedBlocks) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  PageTableStore store(d);
  ASSERT_EQ(ValueOf(kMoved, store), static_cast<std::uint32_t>(kMoved));
  RelinkFifthBlockInChild();
  store.BeginUpdate();
  EXPECT_EQ(ValueOf(kMoved, store), kMovedValue);
  store.EndUpdate();
  store.BeginUpdate();
  ASSERT_EQ(ValueOf(kMoved, store), kMovedValue);
  ASSERT_EQ(ValueOf(kNumbers, store), static_cast<std::uint32_t>(kNumbers));
  RelinkFifthBlock(store);  // a copy of the copy, which holds kMovedValue
  store.WriteLong(GetTableEntry(kRoot, 4, kMoved, store), kMovedValue + 1);
  store.EndUpdate();
  EXPECT_EQ(ValueOf(kMoved, store), kMovedValue + 1);
}

}  // namespace
}  // namespace po
