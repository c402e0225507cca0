#pragma once
// SHELVER's prompted fields and keyboard checks, on the shared field editor
// and console.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/edit_line.h"
#include "platform/console.h"

namespace po::archiver {

// The program-wide input mask: while set, the next field is masked (every
// character shows as a block, the cursor keys do nothing). Every field
// clears it when it returns, however it ended.
void SetInputMask(bool masked);
bool InputMask();

// The field editor with the input mask: kEditEscaped (-2) on Escape, else 0
// for an empty text or the text's length plus one. `text` holds the
// field's first content and receives the answer (at most `max_length`
// characters, up to 126).
std::int16_t EditField(Console& console, std::string& text, int visible_width, int max_length);
std::int16_t EditField(std::string& text, int visible_width, int max_length);

// Takes every key waiting and answers true when one of them was Escape (not
// an extended key). In line mode no key waits: false, nothing taken.
bool EscPressed(Console& console);
// Prints the prompt on standard output and reads the field after it. A
// line of piped input longer than the field is refused whole and the
// prompt asked again. Where no field is drawn (line mode) or standard
// output is not the screen, the prompt's line is ended once it is
// answered, and so it is at a terminal after Escape. The result as EditField's.
std::int16_t PromptField(std::string_view prompt, std::string& text, int visible_width, int max_length);
bool EscPressed();

// Rewrites a typed user name into the directory's stored form: blanks
// trimmed, runs of blanks made one, and the first comma, with the blanks
// around it, made a zero byte between the last name and the first names.
// Returns the result's length plus one.
std::uint16_t NormalizeNameList(std::string& name);

}  // namespace po::archiver
