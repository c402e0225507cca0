#include "platform/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/code_page_text.h"
#include "platform/env.h"
#include "platform/terminal_mode.h"

namespace po {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kBiosRows = 25;
constexpr int kBiosColumns = 80;

std::uint8_t EraseByteOf(int fd) {
  termios settings;
  if (tcgetattr(fd, &settings) == 0 && settings.c_cc[VERASE] == 8) return 8;
  return 127;
}

// The program's own buffered text must reach the terminal before anything
// the console sends, or a prompt would appear after its field.
void FlushProgramOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

std::string CursorMove(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Moves without knowing where the cursor is on the screen. Going down is
// done with line feeds, which scroll at the bottom as the terminal's own do.
std::string RelativeMove(CursorPos from, CursorPos to) {
  std::string s;
  if (to.row > from.row) {
    s.append(static_cast<std::size_t>(to.row - from.row), '\n');
    s += '\r';
    from.column = 0;
  } else if (to.row < from.row) {
    s += "\x1b[" + std::to_string(from.row - to.row) + "A";
  }
  if (to.column > from.column) {
    s += "\x1b[" + std::to_string(to.column - from.column) + "C";
  } else if (to.column < from.column) {
    s += "\x1b[" + std::to_string(from.column - to.column) + "D";
  }
  return s;
}

// Parses "ESC [ row ; column R" at pending[i]; its length, or 0.
std::size_t CursorReportAt(const std::deque<std::uint8_t>& pending, std::size_t i, CursorPos* pos) {
  if (pending[i] != kEsc || i + 1 >= pending.size() || pending[i + 1] != '[') return 0;
  int numbers[2] = {0, 0};
  std::size_t j = i + 2;
  for (int n = 0; n < 2; ++n) {
    std::size_t digits = 0;
    while (j < pending.size() && pending[j] >= '0' && pending[j] <= '9' && digits < 5) {
      numbers[n] = numbers[n] * 10 + (pending[j] - '0');
      ++j;
      ++digits;
    }
    if (digits == 0 || j >= pending.size() || pending[j] != (n == 0 ? ';' : 'R')) return 0;
    ++j;
  }
  pos->row = numbers[0] > 0 ? numbers[0] - 1 : 0;
  pos->column = numbers[1] > 0 ? numbers[1] - 1 : 0;
  return j - i;
}

}  // namespace

TerminalConsole::TerminalConsole(int in_fd, int screen_fd, bool output_is_screen)
    : in_fd_(in_fd),
      screen_fd_(screen_fd),
      output_is_screen_(output_is_screen),
      decoder_(std::make_unique<TerminalKeyDecoder>(static_cast<ByteSource*>(this), EraseByteOf(in_fd),
                                                    LocaleIsUtf8(), CurrentEnv()->CodePage())) {}

TerminalConsole::~TerminalConsole() { ReleaseKeyboard(); }

Key TerminalConsole::ReadKey() {
  FlushProgramOutput();
  TakeKeyboard();
  auto key = decoder_->Next();
  if (!key) {
    shift_ = 0;
    return CharKey(keys::kEscape);
  }
  shift_ = key->shift;
  // The decoder maps UTF-8 itself; a byte of another character set is
  // mapped here.
  if (!key->key.extended && key->key.code >= 0x80 && !LocaleIsUtf8())
    return CharKey(static_cast<std::uint8_t>(FromConsoleText(std::string(1, static_cast<char>(key->key.code)))[0]));
  return key->key;
}

bool TerminalConsole::KeyWaiting() {
  TakeKeyboard();
  if (decoder_->HasBuffered() || !pending_.empty()) return true;
  return !input_ended_ && Fill(0);
}

bool TerminalConsole::ReadLine(std::string* line) {
  line->clear();
  for (;;) {
    Key key = ReadKey();
    if (key.extended) continue;
    if (key.code == keys::kEnter) return true;
    if (key.code == keys::kEscape) return false;
    if (key.code == keys::kBackspace) {
      if (!line->empty()) line->pop_back();
      continue;
    }
    line->push_back(static_cast<char>(key.code));
  }
}

void TerminalConsole::ReleaseKeyboard() {
  if (hold_) {
    RestoreCursorShape();
  } else {
    LeaveRawMode();
  }
  keyboard_held_ = false;
}

void TerminalConsole::HoldKeyboard(bool hold) {
  if (hold) {
    // Changing the settings from the background would stop the program;
    // the keys typed there go to another program anyway.
    if (tcgetpgrp(in_fd_) != getpgrp()) return;
    hold_ = EnterRawMode(in_fd_, screen_fd_);
  } else if (hold_) {
    hold_ = false;
    if (!keyboard_held_) LeaveRawMode();
  }
}

void TerminalConsole::TakeKeyboard() {
  EnterRawMode(in_fd_, screen_fd_);
  keyboard_held_ = true;
}

int TerminalConsole::NextByte(int wait_ms) {
  while (pending_.empty()) {
    if (input_ended_) return kEndOfInput;
    if (wait_ms == kWaitForever && TakeResumed()) {
      // Positions tracked without the terminal's report start afresh.
      keyboard_held_ = false;
      return kResumed;
    }
    if (!Fill(wait_ms) && (input_ended_ || wait_ms != kWaitForever)) return input_ended_ ? kEndOfInput : kTimedOut;
  }
  std::uint8_t b = pending_.front();
  pending_.pop_front();
  return b;
}

bool TerminalConsole::Fill(int wait_ms) {
  // A continuation after Ctrl-Z ends a wait without a limit: the caller
  // then takes it.
  pollfd p[2] = {{in_fd_, POLLIN, 0}, {ResumedSignal(), POLLIN, 0}};
  const int ready = poll(p, wait_ms == kWaitForever && p[1].fd >= 0 ? 2 : 1, wait_ms);
  if (ready < 0 && errno != EINTR) input_ended_ = true;
  if (ready <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return false;
  std::uint8_t buf[256];
  ssize_t got = read(in_fd_, buf, sizeof buf);
  if (got > 0) {
    pending_.insert(pending_.end(), buf, buf + got);
    return true;
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) input_ended_ = true;
  return false;
}

bool TerminalConsole::TakeCursorReport(CursorPos* pos) {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (std::size_t length = CursorReportAt(pending_, i, pos)) {
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i),
                     pending_.begin() + static_cast<std::ptrdiff_t>(i + length));
      return true;
    }
  }
  return false;
}

CursorPos TerminalConsole::GetCursorPos() {
  FlushProgramOutput();
  // Without the terminal's report, positions count from wherever the cursor
  // stood when the console took the keyboard, and SetCursorPos moves
  // relative to it; a field asking again in its middle gets its own place.
  bool rebase = !keyboard_held_;
  // A field drawn from here on is drawn where the cursor is now: a stop and
  // continuation before it needs nothing drawn again.
  if (!keyboard_held_) TakeResumed();
  if (screen_fd_ >= 0 && reports_cursor_) {
    CursorPos pos;
    if (QueryCursor(&pos)) {
      tracked_ = pos;
      return pos;
    }
    // A terminal that does not answer is not asked again.
    reports_cursor_ = false;
    rebase = true;
  }
  if (rebase) tracked_ = CursorPos{};
  TakeKeyboard();
  return tracked_;
}

bool TerminalConsole::QueryCursor(CursorPos* pos) {
  TakeKeyboard();
  Emit("\x1b[6n");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorReportWaitMs);
  while (!TakeCursorReport(pos)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || input_ended_) return false;
    Fill(static_cast<int>(left.count()));
  }
  return true;
}

void TerminalConsole::SetCursorPos(int row, int column) {
  FlushProgramOutput();
  CursorPos to{row < 0 ? 0 : row, column < 0 ? 0 : column};
  Emit(reports_cursor_ ? CursorMove(to.row, to.column) : RelativeMove(tracked_, to));
  tracked_ = to;
}

void TerminalConsole::SetInsertCursor(bool insert) {
  TakeKeyboard();
  // A block for insert, the underline of the DOS cursor for overwrite; the
  // terminal's own shape comes back when the keyboard is released.
  Emit(insert ? "\x1b[2 q" : "\x1b[4 q");
  NoteCursorShapeChanged();
}

void TerminalConsole::ScrollWindow(const ScreenRect& rect, int lines, ScrollDirection direction,
                                   std::uint8_t /*attribute: the terminal's own colours fill*/) {
  FlushProgramOutput();
  int rows = ScreenRows();
  int top = rect.top < 0 ? 0 : rect.top;
  int bottom = rect.bottom >= rows ? rows - 1 : rect.bottom;
  if (top > bottom) return;
  // A terminal scrolls and clears whole rows: the rectangle's columns widen
  // to the full row.
  int height = bottom - top + 1;
  std::string s = "\x1b" "7";
  if (lines <= 0 || lines >= height) {
    for (int r = top; r <= bottom; ++r) s += CursorMove(r, 0) + "\x1b[2K";
  } else {
    s += "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
    if (direction == ScrollDirection::kUp) {
      s += CursorMove(bottom, 0);
      s.append(static_cast<std::size_t>(lines), '\n');
    } else {
      s += CursorMove(top, 0);
      for (int k = 0; k < lines; ++k) s += "\x1bM";
    }
    s += "\x1b[r";
  }
  s += "\x1b" "8";
  Emit(s);
}

void TerminalConsole::Bell() {
  FlushProgramOutput();
  Emit("\a");
}

void TerminalConsole::Write(std::string_view dos_text) {
  FlushProgramOutput();
  Emit(ToConsoleText(dos_text));
  Advance(dos_text);
}

void TerminalConsole::Emit(std::string_view bytes) {
  if (screen_fd_ < 0) return;
  while (!bytes.empty()) {
    ssize_t put = write(screen_fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Every code page byte is one cell, as on the BIOS screen.
void TerminalConsole::Advance(std::string_view shown) {
  tracked_.column += static_cast<int>(shown.size());
  if (!reports_cursor_) return;  // the screen column is not known
  int columns = ScreenColumns();
  while (tracked_.column >= columns) {
    tracked_.column -= columns;
    if (tracked_.row < ScreenRows() - 1) ++tracked_.row;
  }
}

int TerminalConsole::ScreenRows() {
  winsize size{};
  if (ioctl(screen_fd_ >= 0 ? screen_fd_ : in_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return kBiosRows;
}

int TerminalConsole::ScreenColumns() {
  winsize size{};
  if (ioctl(screen_fd_ >= 0 ? screen_fd_ : in_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kBiosColumns;
}

}  // namespace po
