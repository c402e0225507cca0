// The sample post office with bulletin boards and messages, built through
// the engine as the tools' end-to-end tests build theirs.

#include <gtest/gtest.h>

#include "engine/flat/flat_api.h"
#include "tests/support/post_office_check.h"
#include "tests/support/post_office_fixture.h"
#include "tests/support/sample_post_office.h"

namespace po::test {
namespace {

// Each test describes an office and its messages in a plan, builds it on disk, then logs in as the
// recipient and compares what the mailbox shows with the plan. Building has to succeed before a
// session is created, since the session opens the finished directory.
class SampleMessagesTest : public PostOfficeTest {};

TEST_F(SampleMessagesTest, TheSampleOfficeFillsInboxesAndBoards) {
  SamplePostOfficeSetup plan = DemoDirectory();
  plan.boards = {{"Notices", {}}};
  MessageToPost notice;
  notice.subject = "Stocktake on Friday";
  // One message to three recipients of different kinds should leave one stored record with three
  // links, which is the reference count checked below.
  notice.recipients = {{"Smith, Mary Ann", 8}, {"Lindqvist, Anna", 0x800}, {"Notices", 512}};
  plan.messages = {{"Okafor, Chidi", notice}};
  ASSERT_EQ(BuildSamplePostOffice(dir_.path(), plan), "");
  const PostOfficeCheck check = CheckPostOffice(dir_.path(), FileCipher::FromKeyRecord(plan.office.root_key));
  EXPECT_TRUE(check.Clean()) << check.Report();

  Session* session = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
  // Both lists are copied out while the session is open, so the assertions can run after it has
  // been deleted.
  const std::vector<HeldMessage> inbox = FolderMessages(session);
  const std::vector<HeldMessage> board = BoardMessages(session, "Notices");
  LogoutSession(session);
  DeleteSession(session);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].subject, "Stocktake on Friday");
  EXPECT_EQ(inbox[0].author, "Chidi Okafor");
  EXPECT_EQ(inbox[0].references, 3) << "Smith, BRANCHNORTH's inbox for Lindqvist, and the board";
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].subject, "Stocktake on Friday");
}

TEST_F(SampleMessagesTest, SampleMessagesCarryItemsAndAttachedMessages) {
  SamplePostOfficeSetup plan = DemoDirectory();
  MessageToPost notes;
  notes.subject = "Minutes";
  notes.recipients = {{"Smith, Mary Ann", 8}};
  // The binary item holds no zero byte, because a string made from a literal would end at the
  // first one.
  notes.items = {{1, "Minutes", "Present: all.\r\nNext meeting on Monday.\r\n"}, {3, "BUDGET.WK1", "\x01\x02\x03"}};
  MessageToPost forward;
  forward.subject = "Fwd: Minutes";
  forward.recipients = {{"Smith, Mary Ann", 8}};
  forward.items = {{1, "Note", "See below.\r\n"}};
  // The 0 after the forward is the position in this list of the message it carries: the minutes,
  // the first entry.
  plan.messages = {{"Okafor, Chidi", notes}, {"Okafor, Chidi", forward, 0}};
  ASSERT_EQ(BuildSamplePostOffice(dir_.path(), plan), "");

  Session* session = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
  const std::vector<HeldMessage> inbox = FolderMessages(session);
  ASSERT_EQ(inbox.size(), 2u);
  const MessageContent first = ReadMessageContent(session, inbox[0].slot, inbox[0].sequence);
  const MessageContent second = ReadMessageContent(session, inbox[1].slot, inbox[1].sequence);
  LogoutSession(session);
  DeleteSession(session);
  ASSERT_EQ(first.items.size(), 2u);
  // The last stream of the item is compared, so another stream stored ahead of it would not
  // matter.
  EXPECT_EQ(first.items[0].streams.back().bytes, "Present: all.\r\nNext meeting on Monday.\r\n");
  EXPECT_EQ(first.items[1].streams.back().bytes, "\x01\x02\x03");
  ASSERT_EQ(second.attached.size(), 1u);
  EXPECT_EQ(second.attached[0].subject, "Minutes");
  EXPECT_EQ(second.attached[0].item_titles, (std::vector<std::string>{"Minutes", "BUDGET.WK1"}));
}

}  // namespace
}  // namespace po::test
