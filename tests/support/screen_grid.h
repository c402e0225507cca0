#pragma once
// A text screen for tests: rows of cells, each holding one character (a code
// page byte, or one UTF-8 character), and a cursor. Writes wrap at the right
// edge and scroll at the bottom, as a terminal and the BIOS teletype do.

#include <string>
#include <vector>

#include "platform/console.h"

namespace po::test {

class ScreenGrid {
 public:
  ScreenGrid(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  CursorPos cursor() const { return cursor_; }
  void MoveTo(int row, int column);

  // Puts one character at the cursor and moves it on.
  void Put(const std::string& cell);
  // A line feed: the next row, scrolling the region [top, bottom] when the
  // cursor is on its bottom row.
  void LineFeed(int top, int bottom);
  void ScrollUp(int top, int bottom, int lines);
  void ScrollDown(int top, int bottom, int lines);
  void ClearRow(int row);

  // The row's characters, without trailing blanks.
  std::string Row(int row) const;
  // `length` cells from (row, column).
  std::string Cells(int row, int column, int length) const;
  // Fills every row with its number's last digit, so scrolling shows.
  void FillWithRowDigits();

 private:
  std::string& Cell(int row, int column) { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
  const std::string& Cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }

  int rows_;
  int columns_;
  std::vector<std::string> cells_;
  CursorPos cursor_;
};

}  // namespace po::test
