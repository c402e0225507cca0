#pragma once
// A pseudo-terminal with a small terminal emulator on its master side, for
// tests that run console code against a real terminal. The code under test
// runs in a child process whose standard streams are the terminal. The
// emulator keeps a screen from the child's output (cursor moves, scroll
// regions, line erase, cursor shape, bell, UTF-8 text) and answers the
// child's cursor position requests, as a terminal would.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "tests/support/screen_grid.h"

namespace po::test {

// Writes all of `bytes` to `fd`, as far as the descriptor takes them.
void WriteAll(int fd, std::string_view bytes);

class PtyTerminal {
 public:
  // The child's body gets a descriptor for a report back to the test; its
  // return value is the child's exit status.
  using Child = std::function<int(int report_fd)>;

  explicit PtyTerminal(Child child, int rows = 25, int columns = 80);
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // From now on the terminal does not answer cursor position requests, as
  // some terminals do not.
  void IgnoreCursorRequests() { answers_cursor_requests_ = false; }
  // Bytes typed at the terminal.
  void Send(std::string_view bytes);
  // Follows the child's output until `done` holds; false on timeout.
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000);
  bool WaitForText(const std::string& text, int timeout_ms = 5000);
  // Lets the child run to its end; its exit status, or 128 + the signal
  // that ended it, or -1 on timeout (the child is then killed).
  int Finish(int timeout_ms = 10000);
  void Signal(int sig);

  // What the child wrote to its report descriptor (complete after Finish).
  const std::string& report() const { return report_; }
  ScreenGrid& screen() { return screen_; }
  int bells() const { return bells_; }
  // The last cursor shape the child asked for (DECSCUSR 0 to 6), -1 for none.
  int cursor_shape() const { return cursor_shape_; }
  // The terminal's settings as they are now (read on the slave side).
  termios Settings() const;
  // Bytes typed that wait to be read on the slave side (in line mode only
  // those of finished lines).
  int PendingInput() const;

 private:
  bool Pump(int wait_ms);
  void Interpret(unsigned char b);
  void Control(unsigned char b);
  void EscapeFinal(unsigned char b);
  void CsiFinal(unsigned char final_byte);
  void DrainReport();

  enum class State { kText, kEscape, kCsi };

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int report_read_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string report_;

  ScreenGrid screen_;
  State state_ = State::kText;
  std::string csi_;
  std::string utf8_;
  int utf8_left_ = 0;
  int top_ = 0;
  int bottom_;
  CursorPos saved_;
  int bells_ = 0;
  int cursor_shape_ = -1;
  bool answers_cursor_requests_ = true;
};

}  // namespace po::test
