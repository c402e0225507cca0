// End to end: a message with a text item and a file item, composed and
// sent through the VIM calls alone, read by its recipient with SHOWTRAY.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/flat/flat_api.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/support/directory_fixture.h"
#include "tests/support/message_poster.h"
#include "tests/support/scoped_working_directory.h"
#include "tests/tools/tool_fixture.h"
#include "vim/library_state.h"
#include "vim/vim.h"

namespace po::test {
namespace {

// The recipient's tool must print a fixed date and time, so the clock is pinned before any call is
// made. env_ is declared before scoped_env_ because the latter is built from its address and has
// to go first when the test ends. The library state is reset at both ends, so no session or handle
// passes from one test to another.
class ComposeAndReadTest : public ToolTest {
 protected:
  ComposeAndReadTest() : env_(PosixEnv()), scoped_env_(&env_) {
    env_.PinClock(PinnedNow());
    vim::ResetLibraryState();
  }
  ~ComposeAndReadTest() override { vim::ResetLibraryState(); }

  FaultEnv env_;
  ScopedEnv scoped_env_;
};

TEST_F(ComposeAndReadTest, TheRecipientReadsWithShowtray) {
  PO_BUILD_OR_SKIP();
  ScopedWorkingDirectory in_work(temp_.path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // draft names it by its relative path.
  std::ofstream("report.txt", std::ios::binary) << "Sales rose.\r\n";
  VIMInitialize();

  VimHandle session = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenSession(office().c_str(), "Garcia, Elena", "maple", 100, 17, &session), 0u);
  VimHandle draft = VIM_NO_HANDLE;
  ASSERT_EQ(VIMCreateMessage(session, "VIM_MAIL", &draft), 0u);
  // The size counts the terminating zero: 13 characters and one more.
  EXPECT_EQ(VIMSetMessageHeader(draft, 91, 14, "Weekly report"), 0u);
  const std::uint16_t high = 2;
  EXPECT_EQ(VIMSetMessageHeader(draft, 71, sizeof high, &high), 0u);
  // The record starts zeroed, which leaves its address text empty, so the recipient is found by
  // the name alone.
  VimNameRecord jan{};
  jan.entity_type = 26;
  std::strcpy(jan.name.address, "Jan Kowalski");
  EXPECT_EQ(VIMSetMessageRecipient(draft, 97, &jan), 0u);
  char text[] = "Dear Jan,\r\nthe report is attached.\r\n";
  // The terminating zero is left out of the size, so the item is the 36 bytes of the two lines.
  VimBufferDesc memory{sizeof text - 1, text, 0, nullptr};
  EXPECT_EQ(VIMSetMessageItem(draft, 62, "VIM_TEXT", 0, "Letter", &memory), 0u);
  VimBufferDesc file{0, nullptr, 0, "report.txt"};
  EXPECT_EQ(VIMSetMessageItem(draft, 6, nullptr, 55, "REPORT.TXT", &file), 0u);
  ASSERT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);
  EXPECT_EQ(VIMCloseSession(session), 0u);

  PO_EXPECT_OUTPUT(Run("showtray", {"/NKowalski, Jan", "/Pbirch", DirectoryOption()}),
                   std::string(kShowTrayBanner) +
                       "message subject : Weekly report\n"
                       "message author  : Elena Garcia\n"
                       "priority        : high\n"
                       "date            : 03/14/05\n"
                       "time            : 10:30:00\n"
                       "text item       : Letter\n"
                       "file item       : REPORT.TXT\n"
                       "\n"
                       "SHOWTRAY process successful.\n",
                   "1 message   1 new   0 read\n\n", 0);

  // The file's bytes arrived as they were.
  Session* reader = CreateSession(office().c_str());
  // The login must succeed before anything is read through this session.
  ASSERT_EQ(LoginSession(reader, "Kowalski, Jan", "birch"), err::kOk);
  const std::vector<HeldMessage> inbox = FolderMessages(reader);
  ASSERT_EQ(inbox.size(), 1u);
  const MessageContent content = ReadMessageContent(reader, inbox[0].slot, inbox[0].sequence);
  LogoutSession(reader);
  DeleteSession(reader);
  // The items keep the order they were added in: the letter first, the file second.
  ASSERT_EQ(content.items.size(), 2u);
  EXPECT_EQ(content.items[1].type, 3);
  ASSERT_FALSE(content.items[1].streams.empty());
  EXPECT_EQ(content.items[1].streams[0].bytes, "Sales rose.\r\n");
}

}  // namespace
}  // namespace po::test
