// The log-in prompts on a real terminal: the password is echoed masked.

#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"
#include "tests/tools/demo_listing.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

class TerminalLoginTest : public ToolTest {
 protected:
  // Runs the tool with the terminal as its standard streams.
  PtyTerminal::Child Exec(const std::vector<std::string>& args) const {
    ToolCall call = Call("showbook", args);
    call.env.push_back("LC_ALL=C.UTF-8");
    std::vector<std::string> argv_texts = {ToolPath(call.program)};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = ToolEnvironment(call);
    return [argv_texts, env_texts](int) mutable {
      std::vector<char*> argv;
      for (std::string& text : argv_texts) argv.push_back(text.data());
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& text : env_texts) envp.push_back(text.data());
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      return 127;
    };
  }

  // Waits until `prompt` shows and the tool has taken the keyboard (the
  // terminal no longer echoes). Keys typed before that would meet the
  // terminal's own line mode: echoed as typed, the password too, and the
  // Enter key turned into a line feed that the field editor does not take.
  static bool WaitForField(PtyTerminal& terminal, const std::string& prompt) {
    return terminal.WaitUntil([&terminal, &prompt] {
      return Screen(terminal).find(prompt) != std::string::npos && (terminal.Settings().c_lflag & ECHO) == 0;
    });
  }

  // The screen's rows from the first to the last written, one per line.
  static std::string Screen(PtyTerminal& terminal) {
    std::string text;
    for (int row = 0; row < terminal.screen().rows(); ++row) text += terminal.screen().Row(row) + "\n";
    return text;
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
  EXPECT_NE(screen.find("user password: \u2588\u2588\u2588\u2588\u2588"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("maple"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Garcia, Elena                           L"), std::string::npos) << screen;
}

}  // namespace
}  // namespace po::test
