/*
 * Turns one-byte reads of a descriptor into keys or whole lines; ReadKey and ReadLine both draw on
 * ReadByte, whose -1 covers read errors as well as the end.
 */
#include "platform/line_console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/code_page_text.h"

namespace po {

int LineConsole::ReadByte() {
  for (;;) {
    unsigned char b;
    ssize_t got = read(in_fd_, &b, 1);
    if (got == 1) return b;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

Key LineConsole::ReadKey() {
  for (;;) {
    int b = ReadByte();
    if (b < 0) return CharKey(keys::kEscape);
    bool follows_cr = after_carriage_return_;
    // Remembered across calls, because the LF may come only with the next ReadKey: CR LF gives one
    // Enter, LF LF two.
    after_carriage_return_ = b == '\r';
    if (b == '\n' && follows_cr) continue;  // the LF of a CR LF
    if (b == '\n' || b == '\r') return CharKey(keys::kEnter);
    return CharKey(static_cast<std::uint8_t>(b));
  }
}

bool LineConsole::ReadLine(std::string* line) {
  line->clear();
  bool any = false;
  for (;;) {
    int b = ReadByte();
    if (b < 0) {
      // Input that ends without a line end still yields its last line.
      if (!any) return false;
      break;
    }
    any = true;
    if (b == '\n') break;
    if (line->size() < kMaxLine) line->push_back(static_cast<char>(b));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  *line = FromConsoleText(*line);
  return true;
}

}  // namespace po
