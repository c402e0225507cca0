#pragma once
// A password typed on the command line stays readable by every local user
// in the process list for as long as the program runs. Once the values are
// copied, the program takes it out of its own argument memory.

#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace po {

// True when `argument`, which the parser took as an option, is the P option
// with a value glued to it: after an optional quote, prefix and quote, a P
// whose token is not the whole name of another pattern of `patterns`.
bool IsPasswordOption(const char* argument, const std::vector<const char*>& patterns);

// Takes the password out of the argument memory `argv[1]` to `argv[argc-1]`:
// the value of every password option among the parsed option arguments
// (the option keeps its prefix and key, "/P"), and each plain word at the
// indices `password_words` into the parsed words (it becomes empty).
// Where the arguments lie end to end, as the system hands them over, the
// later ones move down over the freed bytes and the end of the area is
// zero-filled, so no argument keeps the password's length; `argv` is made
// to point at the moved texts. Otherwise the password's bytes are zeroed in
// place.
void WipePasswordArguments(int argc, char** argv, const ParsedCommandLine& parsed,
                           const std::vector<const char*>& patterns, const std::vector<int>& password_words);

}  // namespace po
