/*
 * Scripted input waits in two queues, keys for ReadKey and lines for ReadLine, and output lands in
 * the screen grid where a test can look at it. FeedLines turns interactive mode off, after which
 * KeyWaiting answers false even with keys still queued.
 */
#include "tests/support/fake_console.h"

namespace po::test {

void FakeConsole::Type(const std::string& text) {
  for (char ch : text) Press(CharKey(static_cast<std::uint8_t>(ch)));
}

void FakeConsole::FeedLines(std::vector<std::string> lines) {
  interactive_ = false;
  lines_.assign(lines.begin(), lines.end());
}

Key FakeConsole::ReadKey() {
  if (keys_.empty()) {
    ran_out_ = true;
    shift_ = 0;
    return CharKey(keys::kEscape);
  }
  QueuedKey next = keys_.front();
  keys_.pop_front();
  shift_ = next.shift;
  return next.key;
}

bool FakeConsole::ReadLine(std::string* line) {
  if (lines_.empty()) return false;
  *line = lines_.front();
  lines_.pop_front();
  return true;
}

void FakeConsole::ScrollWindow(const ScreenRect& rect, int lines, ScrollDirection direction, std::uint8_t) {
  scrolls_.push_back(rect);
  int height = rect.bottom - rect.top + 1;
  // A count of zero or less, or one that covers the window, blanks it: rows 5 to 9 give height 5,
  // so 5 lines or more clear all five rows.
  if (lines <= 0 || lines >= height) {
    for (int r = rect.top; r <= rect.bottom; ++r) screen_.ClearRow(r);
  } else if (direction == ScrollDirection::kUp) {
    screen_.ScrollUp(rect.top, rect.bottom, lines);
  } else {
    screen_.ScrollDown(rect.top, rect.bottom, lines);
  }
}

void FakeConsole::Write(std::string_view dos_text) {
  for (char ch : dos_text) screen_.Put(std::string(1, ch));
}

}  // namespace po::test
