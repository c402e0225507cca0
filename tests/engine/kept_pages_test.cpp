// Deciphered pages kept behind the page cache's buffers: a listing reads
// each page once, yet another station's change is seen through the change
// test, an update reads afresh, and a file larger than the store stays
// correct within its bound.

#include "engine/files/kept_pages.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/files/page_cache.h"
#include "engine/files/user_pt.h"
#include "tests/support/fork_child.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

// dirvault grown to kPages pages (more than the cache's buffers), each page
// from 2 on holding a known long at byte 400.
class KeptPagesTest : public test::PostOfficeTest {
 protected:
  static constexpr int kPages = 80;

  void SetUp() override {
    test::PostOfficeSetup setup;
    setup.root_key = test::TestKeyRecord(2, 3);
    Build(setup);
    auto s = OpenedSession();
    UserPT& d = *s->post_office_table();
    d.BeginUpdate();
    d.WriteLong(0, kPages * kPageSize);
    for (int p = 2; p < kPages; ++p) d.WriteLong(At(p), ValueOf(p));
    d.EndUpdate();
    s->ClosePostOffice();
  }

  static DBP At(int page) { return static_cast<DBP>(page) * kPageSize + 400; }
  static std::uint32_t ValueOf(int page) { return static_cast<std::uint32_t>(page) * 1000 + 7; }

  // Reads every page's long, as a listing walks the file; the first page
  // whose value differs from `expected(page)` or 0 when all match.
  template <typename Expected>
  static int ListDiffers(UserPT& d, Expected expected) {
    for (int p = 2; p < kPages; ++p) {
      if (d.ReadLong(At(p)) != expected(p)) return p;
    }
    return 0;
  }
  static std::uint32_t Original(int page) { return ValueOf(page); }

  int Reads() { return faults_.Calls(FaultOp::kRead); }

  // Another station changes page 40 in an update of its own.
  void ChangePage40InChild() {
    const test::ChildResult changed = test::RunInChild([this] {
      auto other = OpenedSession();
      UserPT& o = *other->post_office_table();
      o.BeginUpdate();
      o.WriteLong(At(40), 4040);
      o.EndUpdate();
      return 0;
    });
    ASSERT_TRUE(changed.exited);
    ASSERT_EQ(changed.status, 0);
  }
};

TEST_F(KeptPagesTest, ASecondListingReadsNothingAndAnotherStationsChangeIsSeenThroughTheChangeTest) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  ASSERT_EQ(ListDiffers(d, Original), 0);
  const int after_first = Reads();
  ASSERT_EQ(ListDiffers(d, Original), 0);
  EXPECT_EQ(Reads(), after_first) << "every page was kept deciphered";

  ChangePage40InChild();
  // The change test shows the other station's write; the listing after
  // dropping (as Refresh does) reads the file again and shows the change.
  ASSERT_TRUE(d.HasChanged());
  d.DropPages();
  EXPECT_EQ(ListDiffers(d, [](int p) { return p == 40 ? 4040u : ValueOf(p); }), 0);
  EXPECT_GT(Reads(), after_first);
}

TEST_F(KeptPagesTest, AnUpdateReadsItsPagesAfreshAndKeepsWhatItWrote) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  ASSERT_EQ(ListDiffers(d, Original), 0);
  ChangePage40InChild();

  const int before = Reads();
  d.BeginUpdate();
  EXPECT_EQ(d.ReadLong(At(40)), 4040u);
  EXPECT_GT(Reads(), before);
  d.WriteLong(At(41), 4141);
  d.EndUpdate();

  // What the update wrote is kept as written: reading it reads nothing
  // (beyond the header, which the update never read).
  d.EndPointer();
  const int after_update = Reads();
  EXPECT_EQ(d.ReadLong(At(41)), 4141u);
  EXPECT_EQ(Reads(), after_update);
  EXPECT_EQ(ListDiffers(d, [](int p) { return p == 40 ? 4040u : p == 41 ? 4141u : ValueOf(p); }), 0);
}

TEST_F(KeptPagesTest, AFileLargerThanTheStoreIsListedRightWithinTheBound) {
  auto s = OpenedSession();
  s->page_cache()->LimitKeptPages(10);
  UserPT& d = *s->post_office_table();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(ListDiffers(d, Original), 0) << round;
    EXPECT_LE(s->page_cache()->kept().size(), 10);
  }
  ChangePage40InChild();
  ASSERT_TRUE(d.HasChanged());
  d.DropPages();
  EXPECT_EQ(ListDiffers(d, [](int p) { return p == 40 ? 4040u : ValueOf(p); }), 0);
}

TEST(KeptPages, GivesUpThePageKeptLongestAgoAndForgetsOneFileOnly) {
  KeptPages kept(3);
  std::array<std::uint8_t, kPageSize> page{};
  std::array<std::uint8_t, kPageSize> out{};
  for (int p = 0; p < 3; ++p) {
    page[0] = static_cast<std::uint8_t>(p + 1);
    kept.Keep(p == 2 ? 7 : 0, p, page.data(), page.data());
  }
  page[0] = 9;
  kept.Keep(0, 1, page.data(), page.data());  // replaced in place: nothing given up
  ASSERT_TRUE(kept.Recall(0, 0, out.data()));
  EXPECT_EQ(out[0], 1);
  kept.Keep(0, 5, page.data(), page.data());  // full: page 0 of file 0 goes
  EXPECT_FALSE(kept.Recall(0, 0, out.data()));
  ASSERT_TRUE(kept.Recall(0, 1, out.data()));
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(kept.size(), 3);

  kept.ForgetOwner(0);
  EXPECT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept.Recall(7, 2, out.data()));
  EXPECT_FALSE(kept.Recall(0, 5, out.data()));
  // Places freed are used again before anything else is given up.
  kept.Keep(0, 6, page.data(), page.data());
  kept.Keep(0, 8, page.data(), page.data());
  EXPECT_TRUE(kept.Recall(7, 2, out.data()));
  EXPECT_EQ(kept.size(), 3);

  KeptPages none(0);
  none.Keep(0, 0, page.data(), page.data());
  EXPECT_FALSE(none.Recall(0, 0, out.data()));
}

TEST(KeptPages, ADoubtedPageIsServedOnlyForTheSameStoredBytes) {
  KeptPages kept(4);
  std::array<std::uint8_t, kPageSize> plain{};
  std::array<std::uint8_t, kPageSize> stored{};
  std::array<std::uint8_t, kPageSize> out{};
  plain[0] = 1;
  stored[0] = 0xA1;
  kept.Keep(3, 2, plain.data(), stored.data());
  kept.Keep(4, 2, plain.data(), stored.data());
  kept.Doubt(3);
  EXPECT_FALSE(kept.Recall(3, 2, out.data())) << "doubted pages need a fresh read";
  EXPECT_TRUE(kept.Recall(4, 2, out.data())) << "another file is not doubted";

  std::array<std::uint8_t, kPageSize> other_station = stored;
  other_station[511] ^= 1;
  EXPECT_FALSE(kept.RecallUnchanged(3, 2, other_station.data(), out.data()));
  EXPECT_FALSE(kept.Recall(3, 2, out.data()));
  out.fill(0);
  ASSERT_TRUE(kept.RecallUnchanged(3, 2, stored.data(), out.data()));
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(kept.Recall(3, 2, out.data())) << "found unchanged, the page is trusted again";

  kept.ForgetOwner(3);
  EXPECT_FALSE(kept.RecallUnchanged(3, 2, stored.data(), out.data()));
}

}  // namespace
}  // namespace po
