// The field editor on a real pseudo-terminal: raw mode, key sequences,
// ANSI drawing, the cursor report, and the terminal put back afterwards.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "console/edit_line.h"
#include "engine/base/engine_error.h"
#include "platform/terminal_console.h"
#include "platform/terminal_mode.h"
#include "tests/support/pty_terminal.h"

namespace po {
namespace {

using test::PtyTerminal;
using test::WriteAll;

const std::string kMarker = "◄";
const std::string kBlock = "█";

struct Field {
  const char* prompt;
  int width;
  int max;
  bool masked;
};

// The child: a prompt, then one field on the terminal console; it reports
// "result|text".
PtyTerminal::Child EditOnTerminal(Field field, std::string before = "") {
  return [=](int report) {
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("DOSCODEPAGE");
    TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, true);
    WriteAll(STDOUT_FILENO, before + field.prompt);
    char buffer[128] = "";
    std::int16_t result = EditLine(console, buffer, field.width, field.max, field.masked);
    WriteAll(report, std::to_string(result) + "|" + buffer);
    return 0;
  };
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

bool Cooked(const termios& t) { return (t.c_lflag & ECHO) && (t.c_lflag & ICANON); }

TEST(EditLineOnTerminal, TypingAndEditingKeys) {
  PtyTerminal terminal(EditOnTerminal({"name: ", 20, 30, false}));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  EXPECT_EQ(terminal.screen().Row(0), "name: " + std::string(20, ' ') + kMarker);
  EXPECT_FALSE(Cooked(terminal.Settings()));
  terminal.Send("hello\x1b[D\x1b[D\x1b[3~");  // two left, delete: "helo"
  terminal.Send("\x7f");                       // the erase byte is Backspace: "heo"
  terminal.Send("\x1b[HX\x1b[F!");            // home, overwrite; end, append: "Xeo!"
  terminal.Send("\x1b[2~");                   // insert mode
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.cursor_shape() == 2; }));
  terminal.Send("\x1bOHA");                    // home in its other form, insert: "AXeo!"
  ASSERT_TRUE(terminal.WaitForText("AXeo!"));
  terminal.Send("\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "6|AXeo!");
  EXPECT_EQ(terminal.screen().Row(0), "name: AXeo!" + std::string(15, ' ') + kMarker);
  EXPECT_EQ(terminal.screen().cursor(), (CursorPos{1, 0}));
  EXPECT_EQ(terminal.cursor_shape(), 0);  // the terminal's own shape is back
  EXPECT_TRUE(Cooked(terminal.Settings()));
}

TEST(EditLineOnTerminal, CtrlBackspaceTabAndFunctionKeys) {
  PtyTerminal terminal(EditOnTerminal({"> ", 30, 60, false}));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  terminal.Send("hello world");
  terminal.Send("\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x08");  // Ctrl+Backspace: "world"
  terminal.Send("\x1bOR.");                              // F3 at the start goes to the end: "world."
  terminal.Send("\x1bOR\t\x1b[1;3S");                    // F3 to the start, tab, Alt+F4: "world"
  terminal.Send("\x1b[21~");                             // F10 accepts
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "6|world");
}

TEST(EditLineOnTerminal, MaskedInput) {
  PtyTerminal terminal(EditOnTerminal({"user password: ", 10, 10, true}));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  terminal.Send("secret");
  ASSERT_TRUE(terminal.WaitForText(Repeat(kBlock, 6)));
  terminal.Send("\x7f\x1b[D\x1b[H\x1b[3~");  // backspace; the cursor keys do nothing
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.screen().Cells(0, 15, 7) == Repeat(kBlock, 5) + "  "; }));
  terminal.Send("Z\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "7|secreZ");
  EXPECT_EQ(terminal.screen().Row(0), "user password: " + Repeat(kBlock, 6) + "    " + kMarker);
  EXPECT_EQ(terminal.screen().Row(0).find("secre"), std::string::npos);
}

TEST(EditLineOnTerminal, EscapeCancels) {
  PtyTerminal terminal(EditOnTerminal({"path: ", 40, 67, false}));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  terminal.Send("abc");
  ASSERT_TRUE(terminal.WaitForText("abc"));
  terminal.Send("\x1b");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "-2|");
  EXPECT_EQ(terminal.screen().cursor().row, 0);
  EXPECT_TRUE(Cooked(terminal.Settings()));
}

TEST(EditLineOnTerminal, EnterOnTheLastRowsScrollsTheScreen) {
  std::string filler;
  for (int r = 0; r < 23; ++r) filler += "row" + std::to_string(r) + "\r\n";
  PtyTerminal terminal(EditOnTerminal({"name: ", 10, 20, false}, filler));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  EXPECT_EQ(terminal.screen().cursor().row, 23);
  terminal.Send("x\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "2|x");
  EXPECT_EQ(terminal.screen().Row(0), "row1");
  EXPECT_EQ(terminal.screen().Row(21), "row22");
  EXPECT_EQ(terminal.screen().Row(22), "name: x" + std::string(9, ' ') + kMarker);
  EXPECT_EQ(terminal.screen().Row(23), "");
  EXPECT_EQ(terminal.screen().cursor(), (CursorPos{23, 0}));
}

// Without the terminal's cursor report the field is drawn by relative moves
// from where the prompt left the cursor.
TEST(EditLineOnTerminal, TerminalThatDoesNotReportTheCursor) {
  PtyTerminal terminal(EditOnTerminal({"name: ", 10, 20, false}, "\r\n"));
  terminal.IgnoreCursorRequests();
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  terminal.Send("abc\x1b[Dx\x1b[H\x1b[2~>\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "5|>abx");
  EXPECT_EQ(terminal.screen().Row(1), "name: >abx" + std::string(6, ' ') + kMarker);
  EXPECT_EQ(terminal.screen().cursor(), (CursorPos{2, 0}));
}

// A masked Backspace reads the cursor in the middle of the field; on such a
// terminal that must not lose track of where the field is.
TEST(EditLineOnTerminal, MaskedBackspaceOnATerminalThatDoesNotReportTheCursor) {
  PtyTerminal terminal(EditOnTerminal({"password: ", 10, 10, true}, "\r\n"));
  terminal.IgnoreCursorRequests();
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  terminal.Send("secret\x7f\x7fZ\r");
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(terminal.report(), "6|secrZ");
  EXPECT_EQ(terminal.screen().Row(1), "password: " + Repeat(kBlock, 5) + std::string(5, ' ') + kMarker);
  EXPECT_EQ(terminal.screen().cursor(), (CursorPos{2, 0}));
}

TEST(EditLineOnTerminal, CtrlCRestoresTheTerminal) {
  PtyTerminal terminal(EditOnTerminal({"user password: ", 10, 10, true}));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  EXPECT_FALSE(Cooked(terminal.Settings()));
  terminal.Send("\x03");
  EXPECT_EQ(terminal.Finish(), 128 + SIGINT);
  EXPECT_TRUE(Cooked(terminal.Settings()));
  EXPECT_EQ(terminal.cursor_shape(), 0);
}

TEST(EditLineOnTerminal, TerminationRestoresTheTerminal) {
  PtyTerminal terminal(EditOnTerminal({"name: ", 10, 20, false}));
  ASSERT_TRUE(terminal.WaitForText(kMarker));
  terminal.Signal(SIGTERM);
  EXPECT_EQ(terminal.Finish(), 128 + SIGTERM);
  EXPECT_TRUE(Cooked(terminal.Settings()));
}

// A fatal engine error ends the program through main's return and exit.
TEST(EditLineOnTerminal, FatalErrorExitRestoresTheTerminal) {
  PtyTerminal terminal([](int report) {
    TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, true);
    console.SetInsertCursor(true);
    console.GetCursorPos();
    WriteAll(report, InRawMode() ? "raw" : "cooked");
    try {
      RaiseFatal(err::kLockFailed);
    } catch (const FatalEngineError& e) {
      std::exit(e.ExitStatus());
    }
    return 0;
  });
  EXPECT_EQ(terminal.Finish(), 236);
  EXPECT_EQ(terminal.report(), "raw");
  EXPECT_TRUE(Cooked(terminal.Settings()));
  EXPECT_EQ(terminal.cursor_shape(), 0);
}

}  // namespace
}  // namespace po
