// SHELVER's fields, keyboard check, name form and path helpers.

#include "archiver/console_fields.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "archiver/path_helpers.h"
#include "platform/console.h"
#include "platform/fault_env.h"
#include "tests/support/fake_console.h"
#include "tests/support/forwarding_env.h"
#include "tests/support/pty_terminal.h"

namespace po::archiver {
namespace {

// These tests drive the field editor, the Escape check, the name normaliser and the path helpers,
// and compare both the return value and the text left behind. For the console tests the keys or
// lines are queued on a fake console first, so a call finds its whole input waiting; one test
// repeats the Escape check on a pseudo-terminal. The input mask is shared state outside the
// console, set before a field is edited and read back after it. The name and path tests are tables
// whose strings are changed in place, and the last one swaps the current environment to choose the
// directory.
TEST(ArchiverFieldTest, EscapeAtAMaskedFieldLeavesTheNextOneUnmasked) {
  test::FakeConsole console;
  console.Type("pw");
  console.Press(CharKey(keys::kEscape));
  console.Type("ab");
  console.Press(CharKey(keys::kEnter));
  std::string password;
  SetInputMask(true);
  EXPECT_EQ(EditField(console, password, 10, 10), -2);
  EXPECT_FALSE(InputMask());
  std::string title;
  // An ended field returns one more than its length, so "ab" gives 3, while Escape gave -2 above.
  // Finding "ab" on row 0 shows that the typed letters were echoed as they are.
  EXPECT_EQ(EditField(console, title, 30, 126), 3);
  EXPECT_EQ(title, "ab");
  EXPECT_NE(console.screen().Row(0).find("ab"), std::string::npos);
}

TEST(ArchiverFieldTest, EscPressedTakesEveryWaitingKey) {
  test::FakeConsole console;
  console.Type("a");
  console.Press(CharKey(keys::kEscape));
  console.Type("b");
  EXPECT_TRUE(EscPressed(console));
  // The "b" behind the Escape must be gone too, so the check may not stop reading once it has its
  // answer.
  EXPECT_FALSE(console.KeyWaiting());
  console.Type("xy");
  // A scan key has to be drained like a character key, without being taken for Escape.
  console.Press(ScanKey(keys::kScanUp));
  EXPECT_FALSE(EscPressed(console));
  EXPECT_FALSE(console.KeyWaiting());
}

TEST(ArchiverFieldTest, LineModeHasNoKeysWaiting) {
  test::FakeConsole console;
  console.FeedLines({"\x1b"});
  EXPECT_FALSE(EscPressed(console));
  std::string line;
  EXPECT_TRUE(console.ReadLine(&line));  // the line is still there
}

// On a terminal: three keys typed ahead, the second Escape. A terminal
// tells a lone Escape from the start of a key sequence by the pause after
// it, so the keys come as a lone Escape's sequence would not: "a", Escape,
// Escape.
TEST(ArchiverFieldTest, EscPressedOnATerminal) {
  test::PtyTerminal terminal([](int report_fd) {
    std::unique_ptr<Console> console = MakeStandardConsole();
    // The test sends nothing until "ready" appears, so this call has to come before that write.
    console->KeyWaiting();  // takes the keyboard: keys count as typed
    if (::write(1, "ready", 5) != 5) return 3;
    // Waits until at least one key has arrived, because an Escape check on an empty queue would
    // report false.
    while (!console->KeyWaiting()) {
    }
    const bool escape = EscPressed(*console);
    const bool left = console->KeyWaiting();
    // The first digit says whether Escape was seen, the second whether a key is still waiting, so
    // "10" is the wanted report.
    const std::string report = std::string(escape ? "1" : "0") + (left ? "1" : "0");
    return ::write(report_fd, report.data(), report.size()) == 2 ? 0 : 3;
  });
  ASSERT_TRUE(terminal.WaitForText("ready"));
  terminal.Send("a\x1b\x1b");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "10");
}

TEST(ArchiverNameTest, TypedNamesTakeTheStoredForm) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // Strings with an embedded null need an explicit length, or they would end at it: "Garcia" is 6,
  // the null 1 and "Elena M" 7, which makes 14. Only the first comma turns into the null, as
  // "a,b,c" shows, and runs of spaces shrink to one.
  for (const Case& c : {Case{"  Garcia ,   Elena  M  ", std::string("Garcia\0Elena M", 14)},
                        Case{"Pat   O Brien", "Pat O Brien"}, Case{"a,b,c", std::string("a\0b,c", 5)},
                        Case{"   ", ""}, Case{",", std::string("\0", 1)}}) {
    std::string name = c.typed;
    EXPECT_EQ(NormalizeNameList(name), c.stored.size() + 1) << c.typed;
    EXPECT_EQ(name, c.stored) << c.typed;
  }
}

TEST(ArchiverPathTest, DirectoryParts) {
  struct Case {
    std::string path;
    std::size_t directory;
    std::string appended;
  };
  // The directory part includes its closing separator, so "/srv/mail" gives 5 for "/srv/". A
  // forward slash counts as a separator, yet the one appended is a backslash. An empty path, a
  // bare drive and a path that already ends in a separator stay unchanged.
  for (const Case& c : {Case{"M:", 2, "M:"}, Case{"M:\\TWDATA", 3, "M:\\TWDATA\\"}, Case{"M:\\TWDATA\\", 10, "M:\\TWDATA\\"},
                        Case{"/srv/mail", 5, "/srv/mail\\"}, Case{"/srv/", 5, "/srv/"}, Case{"name", 0, "name\\"},
                        Case{"", 0, ""}}) {
    EXPECT_EQ(DirectoryPartLength(c.path), c.directory) << c.path;
    std::string cut = c.path;
    EXPECT_EQ(CutToDirectory(cut), c.directory);
    std::string appended = c.path;
    EXPECT_EQ(AppendBackslash(appended), c.appended.size());
    EXPECT_EQ(appended, c.appended);
  }
}

class CurrentDirectoryEnv : public test::ForwardingEnv {
 public:
  // CurrentEnv() is taken here, before ScopedEnv installs this object, so other calls are
  // forwarded to the earlier environment and not back to this one.
  explicit CurrentDirectoryEnv(std::optional<std::string> current)
      : ForwardingEnv(CurrentEnv()), current_(std::move(current)) {}
  std::optional<std::string> CurrentDirectory() override { return current_; }

 private:
  std::optional<std::string> current_;
};

// A host path too long for an archive directory is named ".\" instead.
TEST(ArchiverPathTest, CurrentDirectory) {
  struct Case {
    std::optional<std::string> current;
    std::string expected;
  };
  // This is 67 characters, 68 with the backslash added. One more "x" passes the limit and gives
  // ".\" instead.
  const std::string longest = "/" + std::string(66, 'd');
  for (const Case& c : {Case{"/", "/"}, Case{"/home/elena", "/home/elena\\"}, Case{longest, longest + "\\"},
                        Case{longest + "x", ".\\"}, Case{std::nullopt, ".\\"}}) {
    CurrentDirectoryEnv env(c.current);
    ScopedEnv scoped(&env);
    EXPECT_EQ(GetCurrentDosDir(), c.expected);
  }
}

}  // namespace
}  // namespace po::archiver
