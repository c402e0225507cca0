#pragma once
// A password typed on the command line stays readable by every local user
// in the process list for as long as the program runs. Once the values are
// copied, the program overwrites it in its own argument memory.

#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace po {

// True when `argument`, which the parser took as an option, is the P option
// with a value glued to it: after an optional quote, prefix and quote, a P
// whose token is not the whole name of another pattern of `patterns`.
bool IsPasswordOption(const char* argument, const std::vector<const char*>& patterns);

// Overwrites the value of every password option among the parsed option
// arguments, and the plain word at `password_word` (an index into the
// parsed words, -1 for none).
void WipePasswordArguments(const ParsedCommandLine& parsed, const std::vector<const char*>& patterns,
                           int password_word);

}  // namespace po
