#include "tools/common/password_wipe.h"

#include <algorithm>
#include <cstring>

#include "tools/common/ascii_case.h"

namespace po {
namespace {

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

// How many leading characters of each argument stay: all of most, the
// prefix and key of a password option, none of a password word.
std::vector<std::size_t> KeptLengths(int argc, char** argv, const ParsedCommandLine& parsed,
                                     const std::vector<const char*>& patterns,
                                     const std::vector<int>& password_words) {
  std::vector<std::size_t> kept;
  for (int i = 0; i < argc; ++i) {
    char* argument = argv[i];
    std::size_t length = std::strlen(argument);
    const bool option = std::find(parsed.option_arguments.begin(), parsed.option_arguments.end(), argument) !=
                        parsed.option_arguments.end();
    if (option && IsPasswordOption(argument, patterns)) length = static_cast<std::size_t>(KeyLetter(argument) + 1 - argument);
    for (int index : password_words) {
      if (index >= 0 && index < static_cast<int>(parsed.word_arguments.size()) &&
          parsed.word_arguments[static_cast<std::size_t>(index)] == argument) {
        length = 0;
      }
    }
    kept.push_back(length);
  }
  return kept;
}

// Whether each argument text starts right after the end of the one before.
bool EndToEnd(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != argv[i - 1] + std::strlen(argv[i - 1]) + 1) return false;
  }
  return true;
}

// Rewrites the area the arguments fill with the kept part of each, end to
// end, and zeros after the last.
void CompactArguments(int argc, char** argv, const std::vector<std::size_t>& kept) {
  char* const area = argv[0];
  char* const area_end = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
  char* to = area;
  for (int i = 0; i < argc; ++i) {
    // Moving down never overtakes a text not yet moved: `to` stays at or
    // before argv[i].
    std::memmove(to, argv[i], kept[static_cast<std::size_t>(i)]);
    argv[i] = to;
    to += kept[static_cast<std::size_t>(i)];
    *to++ = '\0';
  }
  std::memset(to, 0, static_cast<std::size_t>(area_end - to));
}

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

void WipePasswordArguments(int argc, char** argv, const ParsedCommandLine& parsed,
                           const std::vector<const char*>& patterns, const std::vector<int>& password_words) {
  if (argc < 2) return;
  const std::vector<std::size_t> kept = KeptLengths(argc, argv, parsed, patterns, password_words);
  bool any = false;
  for (int i = 0; i < argc; ++i) any = any || kept[static_cast<std::size_t>(i)] != std::strlen(argv[i]);
  if (!any) return;
  if (EndToEnd(argc, argv)) {
    CompactArguments(argc, argv, kept);
    return;
  }
  for (int i = 0; i < argc; ++i) {
    char* cut = argv[i] + kept[static_cast<std::size_t>(i)];
    std::memset(cut, 0, std::strlen(cut));
  }
}

}  // namespace po
