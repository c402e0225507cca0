// The log-in prompts on a real terminal: the password is echoed masked, the
// terminal echoes nothing typed ahead, a field is drawn on the terminal of
// its prompt, clipped to its width, and drawn again after Ctrl-Z.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"
#include "tests/tools/demo_listing.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

constexpr const char* kMarker = "\u25c4";
constexpr const char* kMask = "\u2588";

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class TerminalLoginTest : public ToolTest {
 protected:
  // Runs the tool with the terminal as its standard streams, but that
  // `redirected_fd` (1 or 2), when given, goes to the file `redirect_to`.
  PtyTerminal::Child Exec(const std::vector<std::string>& args, int redirected_fd = -1,
                          const std::string& redirect_to = "") const {
    ToolCall call = Call("showbook", args);
    call.env.push_back("LC_ALL=C.UTF-8");
    return [run = ToolOnTerminal(call), redirected_fd, redirect_to](int report_fd) {
      // Without a shell the tool is continued at once after Ctrl-Z; the
      // flush that comes with the stop character would then throw away
      // what it draws again.
      termios settings;
      if (::tcgetattr(0, &settings) == 0) {
        settings.c_lflag |= NOFLSH;
        ::tcsetattr(0, TCSANOW, &settings);
      }
      if (redirected_fd >= 0) {
        const int fd = ::open(redirect_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, redirected_fd) < 0) return 126;
        ::close(fd);
      }
      return run(report_fd);
    };
  }

  // Waits until `prompt` shows and the tool reads keys without echo.
  static bool WaitForField(PtyTerminal& terminal, const std::string& prompt) {
    return terminal.WaitUntil([&terminal, &prompt] {
      return Screen(terminal).find(prompt) != std::string::npos && (terminal.Settings().c_lflag & ECHO) == 0;
    });
  }

  // The screen's rows from the first to the last written, one per line.
  static std::string Screen(PtyTerminal& terminal) { return ScreenText(terminal); }

  // The row of the screen that holds `text`, -1 when none does.
  static int RowWith(PtyTerminal& terminal, const std::string& text) {
    for (int row = 0; row < terminal.screen().rows(); ++row)
      if (terminal.screen().Row(row).find(text) != std::string::npos) return row;
    return -1;
  }
};

TEST_F(TerminalLoginTest, APasswordLongerThanTheFieldShows) {
  SamplePostOfficeSetup setup;
  setup.entries = {{"Garcia, Elena", 'L', "", "", "correcthorse14"}};
  PO_BUILD_OR_SKIP(setup);
  PtyTerminal terminal(Exec({"/NGarcia, Elena", DirectoryOption()}));
  ASSERT_TRUE(WaitForField(terminal, "user password: ")) << Screen(terminal);
  terminal.Send("correcthorse14\r");
  ASSERT_TRUE(terminal.WaitForText("SHOWBOOK process successful.")) << Screen(terminal);
  EXPECT_EQ(terminal.Finish(), 0);
  const std::string screen = Screen(terminal);
  EXPECT_EQ(screen.find("invalid password"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("correcthorse"), std::string::npos) << screen;
}

TEST_F(TerminalLoginTest, PromptsForNameAndMaskedPassword) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  PtyTerminal terminal(Exec({DirectoryOption()}));
  ASSERT_TRUE(WaitForField(terminal, "user name: ")) << Screen(terminal);
  terminal.Send("Garcia, Elena\r");
  ASSERT_TRUE(WaitForField(terminal, "user password: ")) << Screen(terminal);
  terminal.Send("maple\r");
  ASSERT_TRUE(terminal.WaitForText("SHOWBOOK process successful.")) << Screen(terminal);
  EXPECT_EQ(terminal.Finish(), 0);

  const std::string screen = Screen(terminal);
  EXPECT_NE(screen.find("user name: Garcia, Elena"), std::string::npos) << screen;
  // Each typed character shows as a block; the password itself never shows.
  EXPECT_NE(screen.find("user password: " + Repeat(kMask, 5) + "     " + kMarker), std::string::npos) << screen;
  EXPECT_EQ(screen.find("maple"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Garcia, Elena                           L"), std::string::npos) << screen;
}

// Keys typed while the tool is still busy before its first prompt (here:
// its log-in waits for another station's lock) are never echoed, the
// password among them, and the prompts then take them.
TEST_F(TerminalLoginTest, KeysTypedAheadAreNeverEchoed) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  const int station = ::open((office() + "/dirvault").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(station, 0);
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(station, F_OFD_SETLK, &whole_file), 0);

  PtyTerminal terminal(Exec({DirectoryOption()}));
  ASSERT_TRUE(terminal.WaitForText("SHOWBOOK   1.0")) << Screen(terminal);
  EXPECT_EQ(terminal.Settings().c_lflag & ECHO, 0u);
  const std::string typed = "Garcia, Elena\rmaple\r";
  terminal.Send(typed);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.PendingInput() == static_cast<int>(typed.size()); }))
      << terminal.PendingInput() << "\n" << Screen(terminal);
  ::close(station);  // the other station is done

  ASSERT_TRUE(terminal.WaitForText("SHOWBOOK process successful.")) << Screen(terminal);
  EXPECT_EQ(terminal.Finish(), 0);
  const std::string screen = Screen(terminal);
  EXPECT_EQ(screen.find("maple"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nuser name: Garcia, Elena"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nuser password: " + Repeat(kMask, 5)), std::string::npos) << screen;
}

// Escape leaves the field's row, so that the shell's prompt lands below it.
TEST_F(TerminalLoginTest, EscapeEndsTheFieldsLine) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  PtyTerminal terminal(Exec({DirectoryOption()}));
  ASSERT_TRUE(WaitForField(terminal, "user name: ")) << Screen(terminal);
  terminal.Send("Gar");
  ASSERT_TRUE(terminal.WaitForText("user name: Gar")) << Screen(terminal);
  terminal.Send("\x1b");
  EXPECT_EQ(terminal.Finish(), 2);
  const int row = RowWith(terminal, "user name: Gar");
  ASSERT_GE(row, 0);
  EXPECT_EQ(terminal.screen().cursor(), (CursorPos{row + 1, 0})) << Screen(terminal);
}

// A long path at the 40-cell field: whatever the window shows, the row
// reads the prompt, 40 characters of the text and the marker.
TEST_F(TerminalLoginTest, TheRedrawKeepsToTheFieldsWidth) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  PtyTerminal terminal(Exec({"/NGarcia, Elena", "/Pmaple", "/D" + temp_.File("none")}));
  const std::string prompt = "post office database path: ";
  ASSERT_TRUE(WaitForField(terminal, prompt)) << Screen(terminal);
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
  ASSERT_EQ(text.size(), 44u);
  terminal.Send(text);
  const auto row_reads = [&](const std::string& field) {
    return terminal.WaitUntil([&] { return RowWith(terminal, prompt + field + kMarker) >= 0; });
  };
  EXPECT_TRUE(row_reads(text.substr(4))) << Screen(terminal);
  terminal.Send("\x1b[H");  // Home
  EXPECT_TRUE(row_reads(text.substr(0, 40))) << Screen(terminal);
  terminal.Send("\x1b[F");  // End
  EXPECT_TRUE(row_reads(text.substr(4))) << Screen(terminal);
  terminal.Send("\x7f\x7f\x1b[H\x1b[3~");  // two Backspaces, Home, Delete
  EXPECT_TRUE(row_reads(text.substr(1, 40))) << Screen(terminal);
  terminal.Send("\x1b[F");
  EXPECT_TRUE(row_reads(text.substr(2, 40))) << Screen(terminal);
  EXPECT_EQ(terminal.screen().Row(RowWith(terminal, prompt)).size(), prompt.size() + 40 + std::string(kMarker).size()) << Screen(terminal);
  terminal.Send("\x1b");
  EXPECT_EQ(terminal.Finish(), 2);
}

// The field is drawn where its prompt goes: with standard error in a file
// neither shows on the screen (the file reads one prompt a line); with
// standard output in a file both do.
TEST_F(TerminalLoginTest, TheFieldGoesWhereItsPromptGoes) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  const std::string file = temp_.File("redirected");
  {
    PtyTerminal terminal(Exec({DirectoryOption()}, 2, file));
    ASSERT_TRUE(terminal.WaitForText("SHOWBOOK   1.0")) << Screen(terminal);
    terminal.Send("Garcia, Elena\rmaple\r");
    ASSERT_TRUE(terminal.WaitForText("SHOWBOOK process successful.")) << Screen(terminal);
    EXPECT_EQ(terminal.Finish(), 0);
    const std::string screen = Screen(terminal);
    EXPECT_EQ(screen.find("user"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kMarker), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kMask), std::string::npos) << screen;
    EXPECT_EQ(temp_.ReadFile("redirected"), "user name: \nuser password: \n");
  }
  {
    PtyTerminal terminal(Exec({DirectoryOption()}, 1, file));
    ASSERT_TRUE(WaitForField(terminal, "user name: ")) << Screen(terminal);
    terminal.Send("Garcia, Elena\r");
    ASSERT_TRUE(WaitForField(terminal, "user password: ")) << Screen(terminal);
    terminal.Send("maple\r");
    EXPECT_EQ(terminal.Finish(), 0);
    EXPECT_GE(RowWith(terminal, "user name: Garcia, Elena                 " + std::string(kMarker)), 0)
        << Screen(terminal);
    EXPECT_GE(RowWith(terminal, "user password: " + Repeat(kMask, 5) + "     " + kMarker), 0) << Screen(terminal);
    EXPECT_EQ(temp_.ReadFile("redirected"),
              std::string(kShowBookBanner) + kDemoListing + kShowBookClosing);
  }
}

// Ctrl-Z and back: the prompt and the field come back at the cursor, on a
// row of their own, with the text typed so far. (Here no shell writes its
// lines meanwhile, so the cursor is still in the old field.)
TEST_F(TerminalLoginTest, AfterCtrlZTheFieldIsDrawnAgainAtTheCursor) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  PtyTerminal terminal(Exec({"/NGarcia, Elena", DirectoryOption()}));
  ASSERT_TRUE(WaitForField(terminal, "user password: ")) << Screen(terminal);
  terminal.Send("map");
  ASSERT_TRUE(terminal.WaitForText("user password: " + Repeat(kMask, 3))) << Screen(terminal);
  const int field_row = RowWith(terminal, "user password: ");
  // The tool runs in an orphaned process group (no shell is its parent),
  // so the system does not stop it: it is continued at once.
  terminal.Send("\x1a");
  const std::string drawn_again = "user password: " + Repeat(kMask, 3) + "       " + kMarker;
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.screen().Row(field_row + 1) == drawn_again; }))
      << Screen(terminal);
  terminal.Send("le\r");
  ASSERT_TRUE(terminal.WaitForText("SHOWBOOK process successful.")) << Screen(terminal);
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.screen().Row(field_row + 1), "user password: " + Repeat(kMask, 5) + "     " + kMarker);
}

}  // namespace
}  // namespace po::test
