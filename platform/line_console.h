#pragma once
// The console when standard input is not a terminal (a pipe, a file, a
// batch job): a field takes one line of input, nothing is echoed, and the
// screen calls do nothing. The end of the input answers Escape.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace po {

class LineConsole final : public Console {
 public:
  // Longest line kept; the rest of a longer line is read and dropped.
  static constexpr std::size_t kMaxLine = 4096;

  explicit LineConsole(int in_fd) : in_fd_(in_fd) {}

  bool Interactive() override { return false; }
  // One byte of input as a key: a line end is Enter, the end of the input
  // Escape.
  Key ReadKey() override;
  std::uint8_t GetShiftFlags() override { return 0; }
  // The next line without its line end (LF or CR LF), typed UTF-8 turned
  // into code page bytes on a UTF-8 locale.
  bool ReadLine(std::string* line) override;
  void ReleaseKeyboard() override {}

  CursorPos GetCursorPos() override { return CursorPos{}; }
  void SetCursorPos(int, int) override {}
  void SetInsertCursor(bool) override {}
  void ScrollWindow(const ScreenRect&, int, ScrollDirection, std::uint8_t) override {}
  void Bell() override {}
  void Write(std::string_view) override {}
  int ScreenRows() override { return 25; }
  bool OutputIsScreen() override { return false; }

 private:
  // The next byte, or -1 at the end of the input. Bytes are read one at a
  // time so that nothing after the line is taken from the input.
  int ReadByte();

  int in_fd_;
  bool after_carriage_return_ = false;
};

}  // namespace po
