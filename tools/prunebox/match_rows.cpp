/*
 * Draws a table row in steps: BeginRow, Columns, Matched if there is a match, then Status. On a
 * screen each step before Status prints a passing text and a line end, and the next goes back to a
 * saved cursor position to overwrite it. Elsewhere the columns and the status word simply follow
 * each other on one line.
 */
#include "tools/prunebox/match_rows.h"

#include <cstdint>
#include <cstdio>

#include "tools/common/tool_output.h"

namespace po::prunebox {
namespace {

std::string Padded(const std::string& text, std::size_t cut, std::size_t width) {
  std::string column = text.substr(0, cut);
  column.resize(width, ' ');
  return column;
}

}  // namespace

MatchRows::MatchRows(Console& console) : console_(console), screen_(console.OutputIsScreen()) {}

int MatchRows::RowAfterScroll(const CursorPos& pos, int scrolled) const {
  // On a 25-row screen the foot is 24: a position saved at row 24 is at row 23 after one line end,
  // while one saved at row 10 stays there.
  const int foot = console_.ScreenRows() - 1;
  // Rows within `scrolled` of the foot moved up by the lines printed.
  const int moved = pos.row + scrolled - foot;
  return moved > 0 ? pos.row - moved : pos.row;
}

void MatchRows::BeginRow() {
  if (!screen_) return;
  // Buffered text has to reach the screen first, or the position read next would be out of date.
  FlushOutput();
  first_ = console_.GetCursorPos();
  PrintLine("reading message from archive");
}

void MatchRows::Columns(const std::string& text) {
  if (screen_) {
    FlushOutput();
    console_.SetCursorPos(RowAfterScroll(first_, 1), first_.column);
  }
  PrintText(text);
  if (!screen_) return;
  FlushOutput();
  second_ = console_.GetCursorPos();
  PrintLine("searching");
}

void MatchRows::Matched() {
  if (!screen_) return;
  FlushOutput();
  console_.SetCursorPos(RowAfterScroll(second_, 1), second_.column);
  // The trailing blanks cover what is left of the longer "searching".
  PrintLine("Matched   ");
}

void MatchRows::Status(std::string_view word, bool asked) {
  if (screen_) {
    FlushOutput();
    // "searching" moved the row up when it stood at the foot; so did
    // "Matched   " and the answered question below it.
    console_.SetCursorPos(RowAfterScroll(second_, asked ? 2 : 1), second_.column);
  }
  PrintLine(word);
}

void MatchRows::EndRowEarly() {
  if (!screen_) PrintLine("");
}

std::string RowColumns(const std::string& author, std::uint32_t date, const std::string& subject) {
  char stamp[16];
  // The low byte is the day, the next the month and the third the year, of which two digits are
  // shown: 0x7C030F gives 03/15/24.
  std::snprintf(stamp, sizeof stamp, "%02u/%02u/%02u ", (date >> 8) & 0xFFu, date & 0xFFu, ((date >> 16) & 0xFFu) % 100);
  return Padded(author, 19, 20) + stamp + Padded(subject, 36, 39);
}

}  // namespace po::prunebox
