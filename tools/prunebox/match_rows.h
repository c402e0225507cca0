#pragma once
// PRUNEBOX's table rows: one row per archive message, its columns and then
// its status word.
//
// On a screen (standard output is the console's terminal) a row is drawn
// as it goes: "reading message from archive" stands until the columns are
// written over it, "searching" and "Matched   " until the status word
// takes their place. Anywhere else nothing is rewritten: those texts are
// left out and each row is printed once, its columns, its final status
// word and a line end.

#include <string>
#include <string_view>

#include "platform/console.h"

namespace po::prunebox {

class MatchRows {
 public:
  explicit MatchRows(Console& console);

  // Before the archive message is read.
  void BeginRow();
  // The row's three columns, after which its search begins.
  void Columns(const std::string& text);
  // A match, about to be asked about.
  void Matched();
  // The row's status word ends the row; `asked` when a question was
  // answered below the row since Matched.
  void Status(std::string_view word, bool asked);
  // The row ends without a status word (the inbox is empty).
  void EndRowEarly();

 private:
  // The row to go back to: a row at the screen's foot has moved up by
  // `scrolled` lines since, for every line end printed there.
  int RowAfterScroll(const CursorPos& pos, int scrolled) const;

  Console& console_;
  bool screen_;
  CursorPos first_{};
  CursorPos second_{};
};

// The columns of a row: author, date (month/day/year), subject.
std::string RowColumns(const std::string& author, std::uint32_t date, const std::string& subject);

}  // namespace po::prunebox
