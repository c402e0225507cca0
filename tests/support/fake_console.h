#pragma once
// A console for tests: a 25 x 80 screen of code page bytes and a queue of
// keys. Running out of keys answers Escape and is recorded, so a test that
// sends too few keys ends instead of hanging.

#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/screen_grid.h"

namespace po::test {

class FakeConsole final : public Console {
 public:
  FakeConsole() : screen_(25, 80) {}

  // Queues characters as plain keys.
  void Type(const std::string& text);
  void Press(Key key, std::uint8_t shift = 0) { keys_.push_back({key, shift}); }
  void Press(Key key, int times) {
    for (int k = 0; k < times; ++k) Press(key);
  }
  // Line mode: the console is not interactive and answers these lines.
  void FeedLines(std::vector<std::string> lines);

  ScreenGrid& screen() { return screen_; }
  int bells() const { return bells_; }
  bool insert_cursor() const { return insert_cursor_; }
  bool ran_out_of_keys() const { return ran_out_; }
  bool keyboard_released() const { return released_; }
  const std::vector<ScreenRect>& scrolls() const { return scrolls_; }

  bool Interactive() override { return interactive_; }
  Key ReadKey() override;
  bool KeyWaiting() override { return interactive_ && !keys_.empty(); }
  std::uint8_t GetShiftFlags() override { return shift_; }
  bool ReadLine(std::string* line) override;
  void ReleaseKeyboard() override { released_ = true; }
  CursorPos GetCursorPos() override { return screen_.cursor(); }
  void SetCursorPos(int row, int column) override { screen_.MoveTo(row, column); }
  void SetInsertCursor(bool insert) override { insert_cursor_ = insert; }
  void ScrollWindow(const ScreenRect& rect, int lines, ScrollDirection direction, std::uint8_t attribute) override;
  void Bell() override { ++bells_; }
  void Write(std::string_view dos_text) override;
  int ScreenRows() override { return screen_.rows(); }
  bool OutputIsScreen() override { return true; }

 private:
  struct QueuedKey {
    Key key;
    std::uint8_t shift;
  };

  ScreenGrid screen_;
  std::deque<QueuedKey> keys_;
  std::deque<std::string> lines_;
  bool interactive_ = true;
  std::uint8_t shift_ = 0;
  int bells_ = 0;
  bool insert_cursor_ = false;
  bool ran_out_ = false;
  bool released_ = false;
  std::vector<ScreenRect> scrolls_;
};

}  // namespace po::test
