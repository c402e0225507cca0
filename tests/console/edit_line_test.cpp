/*
 * Drives EditLine with scripted keys on an in-memory console and checks what it returns, what it
 * leaves in the caller's buffer and what it draws. Keys are queued first and the editor runs
 * afterwards, because nothing can be typed once EditLine has started. The buffer is both input and
 * output: its text is the field's first content, and only an accepted field replaces it. An
 * accepted text of n characters returns n + 1 and an empty one 0. Buffer and cursor carry over
 * from one run to the next, so a test with several fields has to reset them in between.
 */
#include "console/edit_line.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fake_console.h"

namespace po {
namespace {

using test::FakeConsole;

// Far enough from the bottom that Enter just moves to row 6 without scrolling, and off column 0 so
// that a column counted from the screen's edge shows up as an error.
constexpr int kRow = 5;
constexpr int kColumn = 10;
// Mask and marker are one byte per cell, so string lengths in the expectations equal cell counts.
const std::string kMask(1, static_cast<char>(0xDB));
const std::string kMarker = "\x11";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

class EditLineTest : public ::testing::Test {
 protected:
  void SetUp() override { console_.SetCursorPos(kRow, kColumn); }

  // Runs the editor on the keys queued so far; every test must end its keys
  // with Enter or Escape itself.
  std::int16_t Edit(int width, int max, bool masked = false) {
    std::int16_t result = EditLine(console_, buffer_, width, max, masked);
    EXPECT_FALSE(console_.ran_out_of_keys());
    return result;
  }
  // A new empty field at the field's place.
  void Fresh() {
    // Without this the last accepted text would be the first content of the next field, and after
    // Enter that field would start one row lower. The console's scroll and bell counts are left
    // alone.
    buffer_[0] = 0;
    console_.SetCursorPos(kRow, kColumn);
  }
  // The marker stands right after the field's width, so width + 1 cells take in the whole field.
  std::string FieldCells(int n) { return console_.screen().Cells(kRow, kColumn, n); }
  void Enter() { console_.Press(CharKey(keys::kEnter)); }
  void Escape() { console_.Press(CharKey(keys::kEscape)); }
  void Scan(std::uint8_t scan, int times = 1) { console_.Press(ScanKey(scan), times); }

  FakeConsole console_;
  char buffer_[256] = "";
};

TEST_F(EditLineTest, TypesAtTheCursorAndAccepts) {
  console_.Type("hello");
  Enter();
  EXPECT_EQ(Edit(20, 30), 6);
  EXPECT_STREQ(buffer_, "hello");
  EXPECT_EQ(FieldCells(21), "hello" + std::string(15, ' ') + kMarker);
  // The newline leaves the field's row; the cursor shape is the normal one.
  EXPECT_EQ(console_.GetCursorPos(), (CursorPos{kRow + 1, 0}));
  EXPECT_FALSE(console_.insert_cursor());
  EXPECT_TRUE(console_.keyboard_released());
}

// With a mask, only typing and Backspace change the field. In the first run ten characters fit,
// the movement, Insert, Delete and Tab keys do nothing, and Backspace takes the "j", which leaves
// nine masks.
TEST_F(EditLineTest, PasswordFieldIsMaskedAndFixed) {
  console_.Type("abcdefghijk");  // the eleventh rings the bell
  Scan(keys::kScanHome);
  Scan(keys::kScanLeft);
  Scan(keys::kScanEnd);
  Scan(keys::kScanInsert);
  Scan(keys::kScanDelete);
  console_.Press(CharKey(keys::kTab));
  console_.Press(CharKey(keys::kBackspace));
  Escape();
  EXPECT_EQ(Edit(10, 10, true), kEditEscaped);
  EXPECT_EQ(console_.bells(), 1);
  EXPECT_STREQ(buffer_, "");
  // Backspace blanked the last mask cell and left the cursor on it.
  EXPECT_EQ(FieldCells(11), Repeat(kMask, 9) + " " + kMarker);
  EXPECT_EQ(console_.GetCursorPos(), (CursorPos{kRow, kColumn + 9}));

  Fresh();
  console_.Type("abcdefghijk");
  Scan(keys::kScanHome);
  Scan(keys::kScanDelete);
  console_.Press(CharKey(keys::kBackspace));
  console_.Type("Z");
  Enter();
  // Home did not move the cursor, so Backspace dropped the "j" and "Z" went to the end: ten
  // characters, result 11.
  EXPECT_EQ(Edit(10, 10, true), 11);
  EXPECT_STREQ(buffer_, "abcdefghiZ");
  EXPECT_EQ(FieldCells(11), Repeat(kMask, 10) + kMarker);
}

// A masked field that holds more than it shows: the cells stay full, the
// marker stays, and every character counts.
TEST_F(EditLineTest, AMaskedFieldLongerThanItsWidthKeepsItsMarker) {
  console_.Type("abcdefghijklmn");
  Enter();
  EXPECT_EQ(Edit(10, 63, true), 15);
  EXPECT_STREQ(buffer_, "abcdefghijklmn");
  EXPECT_EQ(FieldCells(12), Repeat(kMask, 10) + kMarker + " ");
  EXPECT_EQ(console_.bells(), 0);
}

// The cursor needs a cell after the last character and may use the marker's. With width 5, six
// characters therefore scroll by one to "bcdef", and eight scroll by three to "defgh".
TEST_F(EditLineTest, TypingPastTheWidthScrollsTheText) {
  console_.Type("abcdef");
  console_.Press(CharKey(keys::kEscape));
  EXPECT_EQ(Edit(5, 20), kEditEscaped);
  EXPECT_EQ(FieldCells(6), "bcdef" + kMarker);

  Fresh();
  console_.Type("abcdefgh");
  Enter();
  EXPECT_EQ(Edit(5, 20), 9);
  EXPECT_EQ(FieldCells(6), "defgh" + kMarker);
  EXPECT_STREQ(buffer_, "abcdefgh");
}

TEST_F(EditLineTest, CursorStopsOnTheMarkerCell) {
  console_.Type("abcdefg");
  Escape();
  console_.Press(CharKey(keys::kEscape));  // not read: the first Escape ends the field
  EXPECT_EQ(EditLine(console_, buffer_, 5, 20, false), kEditEscaped);
  EXPECT_EQ(console_.GetCursorPos(), (CursorPos{kRow, kColumn + 5}));
}

TEST_F(EditLineTest, EscapeKeepsTheFirstContent) {
  std::strcpy(buffer_, "orig");
  console_.Type("xyz");
  Escape();
  EXPECT_EQ(Edit(20, 30), kEditEscaped);
  EXPECT_STREQ(buffer_, "orig");
  EXPECT_EQ(console_.GetCursorPos().row, kRow);  // no newline
}

// Trailing blanks go before the length is taken: "ab  " gives 2 + 1 = 3. A text of blanks alone
// counts as empty and gives 0, and F10 accepts just as Enter does.
TEST_F(EditLineTest, AcceptDropsTrailingBlanks) {
  console_.Type("ab  ");
  Enter();
  EXPECT_EQ(Edit(20, 30), 3);
  EXPECT_STREQ(buffer_, "ab");

  Fresh();
  Enter();
  EXPECT_EQ(Edit(20, 30), 0);
  EXPECT_STREQ(buffer_, "");

  Fresh();
  console_.Type("   ");
  console_.Press(ScanKey(keys::kScanF10));
  EXPECT_EQ(Edit(20, 30), 0);
}

TEST_F(EditLineTest, FirstContentIsCutAtTheMaximum) {
  std::strcpy(buffer_, "abcdef");
  Enter();
  EXPECT_EQ(Edit(20, 3), 4);
  EXPECT_STREQ(buffer_, "abc");

  // A maximum above 127 is cut to 127.
  Fresh();
  console_.Type(std::string(130, 'q'));
  Enter();
  // Of 130 characters 127 are kept, giving 128, and each of the other three rings the bell.
  EXPECT_EQ(Edit(40, 200), 128);
  EXPECT_EQ(std::string(buffer_), std::string(127, 'q'));
  EXPECT_EQ(console_.bells(), 3);
}

// Outside insert mode a typed character overwrites, so "J" at the start replaces the "h" of
// "hello!". In the second field the cursor stands at index 2, and Alt+F4 removes everything from
// there on.
TEST_F(EditLineTest, F3TogglesStartAndEndAndAltF4CutsToTheEnd) {
  console_.Type("hello");
  Scan(keys::kScanF3);  // to the start
  Scan(keys::kScanF3);  // at the start: to the end
  console_.Type("!");
  Scan(keys::kScanF3);
  console_.Type("J");
  Enter();
  EXPECT_EQ(Edit(20, 30), 7);
  EXPECT_STREQ(buffer_, "Jello!");

  Fresh();
  console_.Type("hello world");
  Scan(keys::kScanHome);
  Scan(keys::kScanRight, 2);
  Scan(keys::kScanAltF4);
  Enter();
  EXPECT_EQ(Edit(20, 30), 3);
  EXPECT_STREQ(buffer_, "he");
  EXPECT_EQ(FieldCells(21), "he" + std::string(18, ' ') + kMarker);
}

// Five steps left from the end put the cursor on the "w", so "hello " is removed. The Ctrl state
// has to come with the key, as it alone tells this command from a typed character 127.
TEST_F(EditLineTest, CtrlBackspaceClearsBeforeTheCursor) {
  console_.Type("hello world");
  Scan(keys::kScanLeft, 5);
  console_.Press(CharKey(keys::kCtrlBackspace), kShiftCtrl);
  Enter();
  EXPECT_EQ(Edit(20, 30), 6);
  EXPECT_STREQ(buffer_, "world");

  // Without Ctrl, 127 is a character like any other.
  Fresh();
  console_.Type("a\x7f");
  Enter();
  EXPECT_EQ(Edit(20, 30), 3);
  EXPECT_STREQ(buffer_, "a\x7f");
}

TEST_F(EditLineTest, DeleteAndBackspaceInTheMiddle) {
  console_.Type("abcdef");
  // The cursor now stands on "d": Delete takes that character, Backspace the "c" before it.
  Scan(keys::kScanLeft, 3);
  Scan(keys::kScanDelete);                     // abcef
  console_.Press(CharKey(keys::kBackspace));  // abef
  Enter();
  EXPECT_EQ(Edit(10, 30), 5);
  EXPECT_STREQ(buffer_, "abef");
  EXPECT_EQ(FieldCells(11), "abef      " + kMarker);
}

// Insert mode ends with the field: both an accepted and an escaped field give the normal cursor
// shape back.
TEST_F(EditLineTest, InsertModeShiftsTheTextAndStopsAtTheMaximum) {
  console_.Type("abc");
  Scan(keys::kScanHome);
  Scan(keys::kScanInsert);
  console_.Type("XY");
  Enter();
  EXPECT_EQ(Edit(10, 30), 6);
  EXPECT_STREQ(buffer_, "XYabc");
  EXPECT_FALSE(console_.insert_cursor());

  Fresh();
  console_.Type("abc");
  Scan(keys::kScanHome);
  Scan(keys::kScanInsert);
  console_.Type("X");  // full: the bell, nothing else
  Escape();
  EXPECT_EQ(Edit(10, 3), kEditEscaped);
  EXPECT_EQ(console_.bells(), 1);
  EXPECT_TRUE(console_.insert_cursor() == false);
}

// Tab goes from index 0 to 5, where "X" replaces "f" and leaves the cursor at 6. Shift+Tab goes
// back to 1, where "Y" replaces "b".
TEST_F(EditLineTest, TabMovesFiveCells) {
  console_.Type("abcdefghij");
  Scan(keys::kScanHome);
  console_.Press(CharKey(keys::kTab));
  console_.Type("X");
  Scan(keys::kScanShiftTab);
  console_.Type("Y");
  Enter();
  EXPECT_EQ(Edit(20, 30), 11);
  EXPECT_STREQ(buffer_, "aYcdeXghij");
}

TEST_F(EditLineTest, HomeShowsTheWholeTextFromItsStart) {
  console_.Type("abcdefgh");
  Scan(keys::kScanHome);
  console_.Type("X");
  Enter();
  EXPECT_EQ(Edit(5, 20), 9);
  EXPECT_STREQ(buffer_, "Xbcdefgh");
  // The redraw is clipped to the field: the marker stays.
  EXPECT_EQ(FieldCells(8), "Xbcde" + kMarker + "  ");
}

// Rows 0 to 23 move up by one and row 24 stays, so the field ends up on row 22 and the cursor on
// the freed row 23. The row digits show which row went where.
TEST_F(EditLineTest, EnterNearTheBottomScrollsTheRowsAbove) {
  console_.screen().FillWithRowDigits();
  console_.SetCursorPos(23, 0);
  console_.Type("x");
  Enter();
  EXPECT_EQ(EditLine(console_, buffer_, 5, 10, false), 2);
  ASSERT_EQ(console_.scrolls().size(), 1u);
  EXPECT_EQ(console_.scrolls()[0].top, 0);
  EXPECT_EQ(console_.scrolls()[0].bottom, 23);
  EXPECT_EQ(console_.screen().Row(0), std::string(80, '1'));
  // The field's own cells are blanked around the text.
  EXPECT_EQ(console_.screen().Row(22).substr(0, 7), "x    " + kMarker + "3");
  EXPECT_EQ(console_.screen().Row(23), "");
  EXPECT_EQ(console_.screen().Row(24), std::string(80, '4'));
  EXPECT_EQ(console_.GetCursorPos(), (CursorPos{23, 0}));

  // On the last row Enter scrolls too and the cursor stays on row 24; from row 10 it only moves
  // down, and the scroll count stays at 2.
  buffer_[0] = 0;
  console_.SetCursorPos(24, 0);
  Enter();
  EXPECT_EQ(EditLine(console_, buffer_, 5, 10, false), 0);
  EXPECT_EQ(console_.scrolls().size(), 2u);
  EXPECT_EQ(console_.GetCursorPos(), (CursorPos{24, 0}));

  console_.SetCursorPos(10, 0);
  Enter();
  EXPECT_EQ(EditLine(console_, buffer_, 5, 10, false), 0);
  EXPECT_EQ(console_.scrolls().size(), 2u);
  EXPECT_EQ(console_.GetCursorPos(), (CursorPos{11, 0}));
}

// Four lines are fed for five reads, so the last read meets the end of input, which acts as Escape
// and keeps the buffer. Leading blanks count: "  john smith" is 12 characters, result 13. Ten
// characters just fit a maximum of 10.
TEST_F(EditLineTest, LineModeTakesWholeLines) {
  console_.FeedLines({"  john smith  ", "", std::string(10, 'z'), std::string(11, 'y')});
  EXPECT_EQ(EditLine(console_, buffer_, 30, 126, false), 13);
  EXPECT_STREQ(buffer_, "  john smith");
  EXPECT_EQ(EditLine(console_, buffer_, 30, 126, false), 0);
  EXPECT_STREQ(buffer_, "");
  EXPECT_EQ(EditLine(console_, buffer_, 10, 10, true), 11);
  EXPECT_EQ(std::string(buffer_), std::string(10, 'z'));
  // A longer line is refused whole, never cut to the maximum.
  EXPECT_EQ(EditLine(console_, buffer_, 10, 10, true), kEditTooLong);
  EXPECT_EQ(std::string(buffer_), std::string(10, 'z'));
  std::strcpy(buffer_, "kept");
  EXPECT_EQ(EditLine(console_, buffer_, 10, 10, false), kEditEscaped);
  EXPECT_STREQ(buffer_, "kept");
  // Nothing was drawn.
  EXPECT_EQ(console_.screen().Row(kRow), "");
}

}  // namespace
}  // namespace po
