#pragma once
// Texts of the form name, " at ", post office, as the VIM layer exchanges
// addresses with the application. Texts are in the application's
// character set.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/flat/flat_api.h"
#include "vim/vim_status.h"

namespace po::vim {

// True when the texts are equal but for the case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Splits `text` at its first " at ": the part before goes to `name`, and
// the part after is answered (a pointer into `text`), or null when it is
// the post office's own name (ignoring the case of A to Z). A text without
// " at " gives an empty name and null.
const char* SplitNameAtPostOffice(Session* session, const char* text, std::string* name);

// Writes the current entry of `entry` (a directory or another list) as
// name " at " post office into `buffer` of `size` bytes: the directory
// gives the name first-name-first and the entry's address, other lists
// their title and route. Where the entry has no post office of its own,
// the post office's own name stands. 6 when the text does not fit; an
// engine failure to read the name comes mapped.
VimStatus FormatNameAtPostOffice(char* buffer, std::size_t size, EngineObject* entry, Session* session);

}  // namespace po::vim
