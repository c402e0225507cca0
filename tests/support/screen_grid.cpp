/*
 * Keeps the screen as one vector of cells, row after row, with the cursor beside it. Put writes a
 * cell and hands over to LineFeed when a line is full, LineFeed scrolls through ScrollUp on the
 * region's bottom row, and the scrolls blank the freed row with ClearRow. Row and Cells read the
 * result back.
 */
#include "tests/support/screen_grid.h"

#include <algorithm>

namespace po::test {

ScreenGrid::ScreenGrid(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), " ") {}

void ScreenGrid::MoveTo(int row, int column) {
  cursor_.row = std::clamp(row, 0, rows_ - 1);
  cursor_.column = std::clamp(column, 0, columns_ - 1);
}

void ScreenGrid::Put(const std::string& cell) {
  // The wrap waits for the next character: with 80 columns the 80th leaves the cursor at column
  // 80, and only the 81st moves it to a new line.
  if (cursor_.column >= columns_) {
    cursor_.column = 0;
    LineFeed(0, rows_ - 1);
  }
  Cell(cursor_.row, cursor_.column) = cell;
  ++cursor_.column;
}

void ScreenGrid::LineFeed(int top, int bottom) {
  if (cursor_.row == bottom) {
    ScrollUp(top, bottom, 1);
  } else if (cursor_.row < rows_ - 1) {
    ++cursor_.row;
  }
}

void ScreenGrid::ScrollUp(int top, int bottom, int lines) {
  for (int k = 0; k < lines; ++k) {
    // Rows are copied from the top down, so each is read before it is overwritten; ScrollDown goes
    // the other way.
    for (int r = top; r < bottom; ++r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = Cell(r + 1, c);
    ClearRow(bottom);
  }
}

void ScreenGrid::ScrollDown(int top, int bottom, int lines) {
  for (int k = 0; k < lines; ++k) {
    for (int r = bottom; r > top; --r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = Cell(r - 1, c);
    ClearRow(top);
  }
}

void ScreenGrid::ClearRow(int row) {
  for (int c = 0; c < columns_; ++c) Cell(row, c).assign(1, ' ');
}

std::string ScreenGrid::Row(int row) const {
  std::string text = Cells(row, 0, columns_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScreenGrid::Cells(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length && c < columns_; ++c) text += Cell(row, c);
  return text;
}

void ScreenGrid::FillWithRowDigits() {
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) Cell(r, c) = std::string(1, static_cast<char>('0' + r % 10));
}

}  // namespace po::test
