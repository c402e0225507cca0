// The sample post office with bulletin boards and messages, built through
// the engine as the tools' end-to-end tests build theirs.

#include <gtest/gtest.h>

#include "engine/flat/flat_api.h"
#include "tests/support/post_office_fixture.h"
#include "tests/support/sample_post_office.h"

namespace po::test {
namespace {

class SampleMessagesTest : public PostOfficeTest {};

TEST_F(SampleMessagesTest, TheSampleOfficeFillsInboxesAndBoards) {
  SamplePostOfficeSetup spec = DemoDirectory();
  spec.boards = {{"Notices", {}}};
  MessageSpec notice;
  notice.subject = "Stocktake on Friday";
  notice.recipients = {{"Smith, Mary Ann", 8}, {"Lindqvist, Anna", 0x800}, {"Notices", 512}};
  spec.messages = {{"Okafor, Chidi", notice}};
  ASSERT_EQ(BuildSamplePostOffice(dir_.path(), spec), "");

  Session* session = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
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

}  // namespace
}  // namespace po::test
