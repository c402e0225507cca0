#pragma once
// The console on a terminal: keys read in raw mode and decoded to BIOS key
// codes, the screen driven with ANSI sequences. The cursor position comes
// from the terminal's own report. Should the terminal not answer, positions
// count from where the cursor stood at the first GetCursorPos since the
// console took the keyboard (the program's own text may have moved it while
// the keyboard was released), and moves are made relative to it, which
// serves the field editor. Code page bytes are shown as UTF-8 on a UTF-8
// locale.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/terminal_keys.h"

namespace po {

class TerminalConsole final : public Console, private ByteSource {
 public:
  // Keys come from `in_fd`, a terminal; the screen is `screen_fd` (-1 draws
  // nothing). `output_is_screen` says whether the program's standard output
  // goes to that screen.
  TerminalConsole(int in_fd, int screen_fd, bool output_is_screen);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  bool Interactive() override { return true; }
  Key ReadKey() override;
  // Takes the keyboard (raw mode) so that typed keys count at once.
  bool KeyWaiting() override;
  std::uint8_t GetShiftFlags() override { return shift_; }
  bool ReadLine(std::string* line) override;
  void ReleaseKeyboard() override;
  void HoldKeyboard(bool hold) override;

  CursorPos GetCursorPos() override;
  void SetCursorPos(int row, int column) override;
  void SetInsertCursor(bool insert) override;
  void ScrollWindow(const ScreenRect& rect, int lines, ScrollDirection direction,
                    std::uint8_t attribute) override;
  void Bell() override;
  void Write(std::string_view dos_text) override;
  int ScreenRows() override;
  bool FieldsOnScreen() override { return screen_fd_ >= 0; }
  bool OutputIsScreen() override { return output_is_screen_; }

 private:
  // How long the terminal may take to report the cursor position.
  static constexpr int kCursorReportWaitMs = 500;

  int NextByte(int wait_ms) override;
  // Reads what the terminal has sent into pending_; false at the end of
  // input or when nothing came within the wait.
  bool Fill(int wait_ms);
  bool TakeCursorReport(CursorPos* pos);
  bool QueryCursor(CursorPos* pos);
  void TakeKeyboard();
  void Emit(std::string_view bytes);
  void Advance(std::string_view shown);
  int ScreenColumns();

  int in_fd_;
  int screen_fd_;
  bool output_is_screen_;
  bool input_ended_ = false;
  bool reports_cursor_ = true;
  // Between TakeKeyboard and ReleaseKeyboard only the console draws, so a
  // position tracked without the terminal's report stays valid.
  bool keyboard_held_ = false;
  // HoldKeyboard's raw mode, which outlasts ReleaseKeyboard.
  bool hold_ = false;
  std::uint8_t shift_ = 0;
  std::deque<std::uint8_t> pending_;
  CursorPos tracked_;
  std::unique_ptr<TerminalKeyDecoder> decoder_;
};

}  // namespace po
