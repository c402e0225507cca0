#include "tools/common/password_wipe.h"

#include <cstring>

#include "tools/common/ascii_case.h"

namespace po {
namespace {

constexpr char kFiller = 'x';

bool SameLetter(char a, char b) { return AsciiUpper(a) == AsciiUpper(b); }

// Whether `token` (of `length` characters) is the whole name of `pattern`:
// the pattern ends right after it or goes on with its fields.
bool NamesPattern(const char* token, std::size_t length, const char* pattern) {
  for (std::size_t i = 0; i < length; ++i) {
    if (pattern[i] == '\0' || !SameLetter(token[i], pattern[i])) return false;
  }
  return pattern[length] == '\0' || pattern[length] == '/';
}

// Where the option's key letter stands: past an optional quote, one prefix
// and another optional quote.
template <typename Char>
Char* KeyLetter(Char* argument) {
  Char* p = argument;
  if (*p == '"') ++p;
  if (*p == '/' || *p == '-') ++p;
  if (*p == '"') ++p;
  return p;
}

void Fill(char* text) { std::memset(text, kFiller, std::strlen(text)); }

}  // namespace

bool IsPasswordOption(const char* argument, const std::vector<const char*>& patterns) {
  const char* key = KeyLetter(argument);
  if (!SameLetter(*key, 'P') || key[1] == '\0') return false;
  const std::size_t length = std::strcspn(key, "/ ");
  for (const char* pattern : patterns) {
    if (std::strcmp(pattern, "P*") != 0 && NamesPattern(key, length, pattern)) return false;
  }
  return true;
}

void WipePasswordArguments(const ParsedCommandLine& parsed, const std::vector<const char*>& patterns,
                           int password_word) {
  for (char* argument : parsed.option_arguments) {
    if (IsPasswordOption(argument, patterns)) Fill(KeyLetter(argument) + 1);
  }
  if (password_word >= 0 && password_word < static_cast<int>(parsed.word_arguments.size())) {
    Fill(parsed.word_arguments[password_word]);
  }
}

}  // namespace po
