/*
 * Forks a child onto a pseudo-terminal and plays the terminal for it. The waiting methods call
 * Pump, which reads the master side and passes each byte to Interpret, a small state machine that
 * turns text, control bytes and escape sequences into changes of the screen, the scroll region and
 * the cursor shape. Nothing is read in the background, so the screen moves on only while
 * WaitUntil, WaitForText or Finish runs. The report travels over a separate pipe, which Finish
 * reads once the child has ended.
 */
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace po::test {
namespace {

// An omitted number counts as 0: "5;12" gives {5, 12}, ";7" gives {0, 7} and "" gives {0}. The
// list is never empty, so CsiFinal may read n[0] unchecked.
std::vector<int> Numbers(const std::string& parameters) {
  std::vector<int> numbers{0};
  for (char ch : parameters) {
    if (ch == ';') {
      numbers.push_back(0);
    } else if (ch >= '0' && ch <= '9') {
      numbers.back() = numbers.back() * 10 + (ch - '0');
    }
  }
  return numbers;
}

// 0xC3 gives 1 and 0xE2 gives 2; ASCII and a stray continuation byte give 0 and are put on the
// screen alone.
int Utf8Continuations(unsigned char lead) {
  if (lead >= 0xF0) return 3;
  if (lead >= 0xE0) return 2;
  if (lead >= 0xC0) return 1;
  return 0;
}

}  // namespace

PtyTerminal::PtyTerminal(Child child, int rows, int columns) : screen_(rows, columns), bottom_(rows - 1) {
  int report[2];
  if (pipe(report) != 0) throw std::runtime_error("pipe failed");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  char name[256];
  pid_ = forkpty(&master_, name, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    close(report[0]);
    int status = child(report[1]);
    close(report[1]);
    // Not exit(): the exit handlers and unflushed stdio buffers copied from the test process must
    // not run here too.
    _exit(status);
  }
  // While the parent kept its own write end open, DrainReport would never see the end of the pipe.
  close(report[1]);
  report_read_ = report[0];
  // Held open so that the terminal's settings stay readable after the child ends.
  slave_ = open(name, O_RDWR | O_NOCTTY);
}

PtyTerminal::~PtyTerminal() {
  // Finish has already reaped the child when exited_ is set; otherwise it is killed and reaped
  // here, so no zombie stays behind.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (report_read_ >= 0) close(report_read_);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void PtyTerminal::Send(std::string_view bytes) { WriteAll(master_, bytes); }

bool PtyTerminal::Pump(int wait_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0 || !(p.revents & POLLIN)) return false;
  unsigned char buf[4096];
  ssize_t got = read(master_, buf, sizeof buf);
  for (ssize_t i = 0; i < got; ++i) Interpret(buf[i]);
  return got > 0;
}

bool PtyTerminal::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(20);
  }
  return true;
}

bool PtyTerminal::WaitForText(const std::string& text, int timeout_ms) {
  return WaitUntil(
      [&] {
        for (int r = 0; r < screen_.rows(); ++r)
          if (screen_.Row(r).find(text) != std::string::npos) return true;
        return false;
      },
      timeout_ms);
}

int PtyTerminal::Finish(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_) {
    int status;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      // An exit with 3 gives 3; a death by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      status_ = -1;
      break;
    }
    // The output must be taken while waiting: a child blocked on a full terminal buffer would
    // never reach its end.
    Pump(20);
  }
  // Everything the program wrote before it ended is in the terminal's
  // buffer now; read until a quiet spell shows it is all taken.
  while (Pump(50)) {
  }
  DrainReport();
  return status_;
}

void PtyTerminal::Signal(int sig) {
  // Once reaped, the process number may belong to another process.
  if (!exited_) kill(pid_, sig);
}

int PtyTerminal::PendingInput() const {
  int pending = 0;
  return ioctl(slave_, FIONREAD, &pending) == 0 ? pending : -1;
}

termios PtyTerminal::Settings() const {
  termios settings{};
  tcgetattr(slave_ >= 0 ? slave_ : master_, &settings);
  return settings;
}

void PtyTerminal::DrainReport() {
  char buf[4096];
  for (;;) {
    ssize_t got = read(report_read_, buf, sizeof buf);
    if (got > 0) {
      report_.append(buf, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// The state lives in members, so a sequence or character split between two reads is carried on by
// the next Pump.
void PtyTerminal::Interpret(unsigned char b) {
  switch (state_) {
    case State::kText:
      if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
        utf8_.push_back(static_cast<char>(b));
        if (--utf8_left_ == 0) screen_.Put(utf8_);
      } else if (b == 0x1B) {
        state_ = State::kEscape;
      } else if (b < 0x20 || b == 0x7F) {
        Control(b);
      } else {
        utf8_.assign(1, static_cast<char>(b));
        utf8_left_ = Utf8Continuations(b);
        if (utf8_left_ == 0) screen_.Put(utf8_);
      }
      return;
    case State::kEscape:
      EscapeFinal(b);
      return;
    case State::kCsi:
      // The final byte ends the sequence: for ESC [ 5 ; 12 H, csi_ holds "5;12" when 'H' arrives.
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kText;
        CsiFinal(b);
      } else {
        csi_.push_back(static_cast<char>(b));
      }
      return;
  }
}

void PtyTerminal::Control(unsigned char b) {
  CursorPos at = screen_.cursor();
  switch (b) {
    case '\a': ++bells_; break;
    case '\r': screen_.MoveTo(at.row, 0); break;
    case '\n': screen_.MoveTo(at.row, at.column); screen_.LineFeed(top_, bottom_); break;
    case '\b': screen_.MoveTo(at.row, at.column - 1); break;
    default: break;
  }
}

void PtyTerminal::EscapeFinal(unsigned char b) {
  state_ = State::kText;
  CursorPos at = screen_.cursor();
  switch (b) {
    case '[':
      csi_.clear();
      state_ = State::kCsi;
      break;
    case '7': saved_ = at; break;
    case '8': screen_.MoveTo(saved_.row, saved_.column); break;
    case 'M':
      // On the top line of the scroll region the text moves down instead of the cursor moving up.
      if (at.row == top_) {
        screen_.ScrollDown(top_, bottom_, 1);
      } else {
        screen_.MoveTo(at.row - 1, at.column);
      }
      break;
    default: break;
  }
}

void PtyTerminal::CsiFinal(unsigned char final_byte) {
  std::vector<int> n = Numbers(csi_);
  // A missing or zero parameter takes the fallback, so ESC [ H goes to row 0, column 0, and ESC [
  // 5 ; 12 H to row 4, column 11.
  auto arg = [&](std::size_t i, int fallback) { return i < n.size() && n[i] != 0 ? n[i] : fallback; };
  CursorPos at = screen_.cursor();
  switch (final_byte) {
    case 'H': case 'f': screen_.MoveTo(arg(0, 1) - 1, arg(1, 1) - 1); break;
    case 'A': screen_.MoveTo(at.row - arg(0, 1), at.column); break;
    case 'B': screen_.MoveTo(at.row + arg(0, 1), at.column); break;
    case 'C': screen_.MoveTo(at.row, at.column + arg(0, 1)); break;
    case 'D': screen_.MoveTo(at.row, at.column - arg(0, 1)); break;
    case 'r':
      // The sequence counts lines from 1, the fields from 0: "3;20" gives 2 and 19, and no
      // parameters give the whole screen.
      top_ = arg(0, 1) - 1;
      bottom_ = arg(1, screen_.rows()) - 1;
      screen_.MoveTo(0, 0);
      break;
    case 'S': screen_.ScrollUp(top_, bottom_, arg(0, 1)); break;
    case 'K':
      if (n[0] == 2) screen_.ClearRow(at.row);
      break;
    case 'J':
      if (n[0] == 2)
        for (int r = 0; r < screen_.rows(); ++r) screen_.ClearRow(r);
      break;
    case 'n':
      if (n[0] == 6 && answers_cursor_requests_) {
        // Goes out through the master, so the child reads the answer as typed input; row 4, column
        // 11 is answered as 5;12.
        Send("\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "R");
      }
      break;
    case 'q':
      // The space before 'q' is part of the sequence; Numbers skips it, so "4 " gives shape 4.
      if (!csi_.empty() && csi_.back() == ' ') cursor_shape_ = n[0];
      break;
    default: break;
  }
}

}  // namespace po::test
