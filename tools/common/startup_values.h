#pragma once
// Filling the log-in values from the command line: first the options, then
// the plain words by position.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/login_values.h"
#include "tools/common/tool_table.h"

namespace po {

// The N, P and D options and the tool's extra-word option, in table order.
void TakeOptionValues(const ParsedCommandLine& parsed, const ToolTable& table, LoginValues* values);

// The plain words w1 to wn. Without an extra word: wn is the directory,
// w(n-1) the password when n >= 3, the words before it the name when
// n >= 2. With one: wn is the extra word and the others shift by one. With
// no words at all the directory defaults to M:\TWDATA unless an option set
// it.
// Returns the index in `words` of the word taken as the password, or -1.
int TakePlainWords(const std::vector<std::string>& words, const ToolTable& table, LoginValues* values);

// The indices in the plain words of every word that the log-in may try as
// the password: the one TakePlainWords took, and in a tool with an extra
// word the directory word, which becomes the password when the directory is
// not found and the words move one place on (name, password, directory
// typed without the extra word).
std::vector<int> WordsThatMayBeThePassword(std::size_t word_count, const ToolTable& table, int password_word);

}  // namespace po
