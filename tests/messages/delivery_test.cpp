// Messages stored and delivered on a built post office, read back from
// the recipients' inboxes, the sender's folder and the board.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

class DeliveryTest : public MessageOfficeTest {};

TEST_F(DeliveryTest, AMessageToTwoUsersAndABoardIsReadBackFromEachWithThreeReferences) {
  BuildOffice();
  MessageSpec spec;
  spec.subject = "Quarterly figures";
  spec.recipients = {{kJones, 8}, {kBrown, 0x800}, {kBoardTitle, 512}};
  const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", spec);
  ASSERT_EQ(posted.error, err::kOk);
  EXPECT_EQ(posted.not_delivered, 0);
  EXPECT_TRUE(posted.all_mailboxes_opened);

  for (const char* reader : {kJones, kBrown}) {
    LoggedIn session = LogIn(reader);
    const std::vector<HeldMessage> inbox = FolderMessages(session.get());
    ASSERT_EQ(inbox.size(), 1u) << reader;
    EXPECT_EQ(inbox[0].subject, "Quarterly figures");
    EXPECT_EQ(inbox[0].author, "John Smith");
    EXPECT_EQ(inbox[0].slot, posted.slot);
    EXPECT_EQ(inbox[0].references, 3);
  }
  LoggedIn session = LogIn(kJones);
  const std::vector<HeldMessage> board = BoardMessages(session.get(), kBoardTitle);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].link, 1u);
  EXPECT_EQ(board[0].subject, "Quarterly figures");
  EXPECT_EQ(board[0].references, 3);
}

}  // namespace
}  // namespace po::test
