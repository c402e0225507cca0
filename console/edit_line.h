#pragma once
// The one-line field editor that every prompt of the programs uses: a
// horizontally scrolling field at the cursor with insert and overwrite
// modes, a masked mode for passwords and Escape to cancel.
//
// On a terminal it edits key by key. In line mode (standard input is not a
// terminal) it takes the next input line without its line end, echoes
// nothing, and treats the end of the input as Escape; a line longer than
// the field's maximum is refused whole rather than cut.

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace po {

// EditLine's answer when the user pressed Escape (or the input ended).
inline constexpr std::int16_t kEditEscaped = -2;
// EditLine's answer in line mode when the input line was longer than the
// field's maximum; the buffer is left as it was.
inline constexpr std::int16_t kEditTooLong = -3;
// The longest text a field holds; a larger maximum is cut to it.
inline constexpr int kMaxFieldLength = 127;

// Edits `buffer` in a field that starts at the cursor, `visible_width`
// cells wide (its marker stands just after them), holding at most
// `max_length` characters (cut to 127). `buffer` must hold max_length + 1
// bytes; its text is the field's first content. With `masked` every
// character shows as a block (while the cursor is within the visible
// width) and the cursor keys do nothing. A redraw shows no more than the
// visible width. `prompt`, the text that stands before the field, is
// written again with the field when the program was stopped and continued.
//
// Returns kEditEscaped on Escape, leaving the buffer as it was (cut at the
// maximum), and kEditTooLong as said above; otherwise the buffer receives
// the text without trailing blanks and the result is 0 for an empty text,
// else its length plus one.
std::int16_t EditLine(Console& console, char* buffer, int visible_width, int max_length, bool masked,
                      std::string_view prompt = {});
// The same on CurrentConsole().
std::int16_t EditLine(char* buffer, int visible_width, int max_length, bool masked, std::string_view prompt = {});

// The console's own bell (7) and newline (10). The newline moves to the
// start of the next row; from the second-last row of the screen on it
// scrolls the rows from the top down to the cursor's row up by one and
// stays on that row, so the last row is never entered. Other characters
// are ignored.
void PutConsoleChar(Console& console, char ch);

}  // namespace po
