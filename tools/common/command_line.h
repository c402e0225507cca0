#pragma once
// The tools' reading of their command line: the shared option parser run
// over the tool's option table, its results copied into plain values.

#include <optional>
#include <string>
#include <vector>

namespace po {

struct ParsedCommandLine {
  // The parser's result: 0, 2 "invalid mixed format", 3 "error allocation"
  // or 4 "invalid command".
  int result = 0;
  // False only when the records could not be allocated.
  bool records_exist = false;
  // Per pattern, in table order: whether it was given, and its first value
  // (none when it was given without one).
  std::vector<bool> given;
  std::vector<std::optional<std::string>> values;
  // The plain words left after the options were removed, in order, as
  // code page text.
  std::vector<std::string> words;
  // The program's own argument memory of those words, and of the arguments
  // the parser took as options, so that a password in them can be wiped.
  std::vector<char*> word_arguments;
  std::vector<char*> option_arguments;

  bool Given(int index) const { return index >= 0 && index < static_cast<int>(given.size()) && given[index]; }
  // The option's first value; null when it has none.
  const std::string* Value(int index) const {
    if (index < 0 || index >= static_cast<int>(values.size()) || !values[index]) return nullptr;
    return &*values[index];
  }
};

// Parses arguments 1 to argc-1 with `patterns`. On a UTF-8 locale the
// arguments are first turned into code page text, as typed text is. The
// argument vector itself is left as it was.
ParsedCommandLine ParseToolCommandLine(int argc, char** argv, const std::vector<const char*>& patterns);

// The message of a parser result other than 0.
const char* ParserMessage(int result);

}  // namespace po
