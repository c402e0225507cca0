// The consistency checker over the demonstration office (messages in
// inboxes and folders, a board, forwards) and over copies of it damaged in
// one place each: every damage is found, and the kind of finding (fault
// or leak) is the one a killed station may or may not leave.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/files/db_header.h"
#include "engine/session/session.h"
#include "messages/record/head_strm.h"
#include "tests/reliability/reliability_office.h"
#include "tests/support/page_image.h"
#include "tests/support/post_office_check.h"

namespace po::test {
namespace {

// Builds the demonstration office anew for each test, then checks it as it stands or after damage.
// The helpers find places by following positions stored in the mailbox and dirvault images, and
// the damages write wrong values at those places through the same edit calls. Reference counts are
// changed through the engine's own record class instead. The damage table runs in one loop that
// restores the office, applies one damage, runs the checker and looks for the expected words in
// its report.
class PostOfficeCheckTest : public ReliabilityTest {
 public:
  void SetUp() override { BuildOffice(); }

  // The first link of user 2's inbox, its container and the slot it names.
  struct FirstLink {
    DBP inbox = 0;
    DBP link = 0;
    std::uint32_t slot = 0;
  };
  // Follows stored positions: the header gives the inbox, the long at inbox + 18 gives the first
  // link, and the long at link + 4 gives its slot. The inbox must hold a message, as the link
  // position is used without a test for 0. The damages below use the same layout.
  FirstLink FirstInboxLink() {
    FirstLink found;
    EditMailbox(2, [&](PageImage& image) {
      found.inbox = image.Long(header::kInbox);
      found.link = image.Long(found.inbox + 18);
      found.slot = image.Long(found.link + 4);
    });
    return found;
  }
  // The first board of the office and its first live entry.
  struct BoardPlaces {
    DBP board = 0;
    DBP entry = 0;
  };
  BoardPlaces Board() {
    BoardPlaces found;
    EditDirvault([&](PageImage& image) {
      found.board = image.Long(header::kFirstTitled);
      found.entry = image.TableEntry(found.board + 18, 8, 1);
    });
    return found;
  }
  // The record is declared after the session it points to, so it is destroyed first, and both are
  // gone before the caller runs the checker. A failed ASSERT leaves only this method; the calling
  // test goes on.
  void AdjustReferences(std::uint32_t slot, int delta) {
    Session session(directory(), "", 0, 0);
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    HeadStrm record(&session, slot, 0);
    ASSERT_EQ(record.Load(-1), 32u);
    ASSERT_EQ(record.AdjustRefCount(static_cast<std::int16_t>(delta)), err::kOk);
  }
};

TEST_F(PostOfficeCheckTest, TheBuiltOfficeHoldsTogether) {
  const PostOfficeCheck check = Check();
  EXPECT_TRUE(check.Clean()) << check.Report();
  EXPECT_GT(check.records, 3u);
  // If every record has a holder, more holders than records means some record has two: 5 holders
  // for 4 records, say.
  EXPECT_GT(check.links + check.board_entries, check.records) << "some records are held more than once";
  EXPECT_GT(check.board_entries, 0u);
  EXPECT_GT(check.mailboxes, 3u);
}

struct Damage {
  const char* what;
  // The damage gets the fixture as an argument, and C++ refuses protected members through such a
  // base reference even inside a TEST_F body, so the helpers must stay public.
  std::function<void(PostOfficeCheckTest&)> apply;
  const char* finding;  // a piece of the report's text
};

TEST_F(PostOfficeCheckTest, EachDamageIsFound) {
  const auto office = Snapshot();
  const Damage damages[] = {
      {"a link's sequence number", [](PostOfficeCheckTest& t) {
         const FirstLink first = t.FirstInboxLink();
         t.EditMailbox(2, [&](PageImage& image) { image.SetLong(first.link + 10, image.Long(first.link + 10) + 1); });
       }, "with sequence"},
      {"a link to a slot without a record", [](PostOfficeCheckTest& t) {
         const FirstLink first = t.FirstInboxLink();
         // 999 must be a slot the built office has not filled.
         t.EditMailbox(2, [&](PageImage& image) { image.SetLong(first.link + 4, 999); });
       }, "holds no live record"},
      {"an unread count", [](PostOfficeCheckTest& t) {
         const FirstLink first = t.FirstInboxLink();
         t.EditMailbox(2, [&](PageImage& image) { image.SetWord(first.inbox + 22, image.Word(first.inbox + 22) + 1); });
       }, "counts"},
      {"a back link", [](PostOfficeCheckTest& t) {
         const FirstLink first = t.FirstInboxLink();
         // Even the first link carries a back link other than 0, or this write would change
         // nothing.
         t.EditMailbox(2, [&](PageImage& image) { image.SetLong(first.link + 14, 0); });
       }, "back link"},
      {"a reference count below the links", [](PostOfficeCheckTest& t) {
         t.AdjustReferences(t.FirstInboxLink().slot, -1);
       }, "reference count"},
      {"a free extent over a live record", [](PostOfficeCheckTest& t) {
         t.EditDirvault([&](PageImage& image) {
           // Slot 1 must hold a live record: its position becomes that of the only free extent, so
           // the two start at the same place.
           const DBP position = image.Long(image.TableEntry(header::kSlotPositionTable, 4, 1));
           image.SetLong(header::kFreeExtentCount, 1);
           const DBP extent = image.TableEntry(header::kFreeExtentTable, 8, 1);
           image.SetLong(extent, 512);
           image.SetLong(extent + 4, position);
         });
       }, "overlaps"},
      {"the stored message count", [](PostOfficeCheckTest& t) {
         t.EditDirvault([&](PageImage& image) { image.SetLong(header::kStoredMessages, image.Long(header::kStoredMessages) + 1); });
       }, "message count"},
      {"a board's message count", [](PostOfficeCheckTest& t) {
         const BoardPlaces board = t.Board();
         t.EditDirvault([&](PageImage& image) { image.SetWord(board.board + 16, image.Word(board.board + 16) + 1); });
       }, "live entries"},
      {"a read pointer past the last number", [](PostOfficeCheckTest& t) {
         const BoardPlaces board = t.Board();
         // 500 must lie above the board's last number.
         t.EditDirvault([&](PageImage& image) { image.SetWord(image.TableEntry(board.board + 24, 2, 2), 500); });
       }, "read up to"},
      {"the directory's entry count", [](PostOfficeCheckTest& t) {
         t.EditDirvault([&](PageImage& image) { image.SetWord(header::kEntryCount, image.Word(header::kEntryCount) + 1); });
       }, "directory: entry count"},
  };
  for (const Damage& damage : damages) {
    // Without this the damages would add up, and a finding could come from an earlier one.
    Restore(office);
    damage.apply(*this);
    const PostOfficeCheck check = Check();
    // A fault or a counter finding will do, but a leak alone fails.
    ASSERT_FALSE(check.faults.empty() && check.counters.empty()) << damage.what;
    EXPECT_NE(check.Report().find(damage.finding), std::string::npos) << damage.what << "\n" << check.Report();
  }
}

TEST_F(PostOfficeCheckTest, AReferenceCountAboveTheLinksIsALeak) {
  // With two links and a count of 3, deleting both links would still leave 1, so the record would
  // never be freed.
  AdjustReferences(FirstInboxLink().slot, +1);
  const PostOfficeCheck check = Check();
  EXPECT_TRUE(check.faults.empty()) << check.Report();
  ASSERT_EQ(check.leaks.size(), 1u);
  EXPECT_NE(check.leaks[0].find("reference count"), std::string::npos) << check.leaks[0];
}

}  // namespace
}  // namespace po::test
