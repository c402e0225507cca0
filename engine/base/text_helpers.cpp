/*
 * Edits zero-terminated texts inside the caller's buffer, finds patterns without regard to ASCII
 * case, and builds two kinds of name from these pieces. The trimming, squeezing and removing steps
 * never lengthen a text, so they need no capacity. The two name builders can produce more than
 * they were given; they therefore take a capacity and report failure instead of leaving a cut
 * result.
 */
#include "engine/base/text_helpers.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace po {
namespace {

bool MatchesAt(const char* text, const char* pattern) {
  for (; *pattern != '\0'; ++text, ++pattern) {
    if (AsciiUpper(*text) != AsciiUpper(*pattern)) return false;  // also stops at text's end
  }
  return true;
}

}  // namespace

void TrimLeading(char* text, char c) {
  // The test for the zero matters only when c is itself zero: without it the run would go past the
  // end of the text.
  std::size_t run = 0;
  while (text[run] == c && text[run] != '\0') ++run;
  // The regions overlap, hence memmove; the + 1 carries the terminating zero along.
  if (run > 0) std::memmove(text, text + run, std::strlen(text + run) + 1);
}

void TrimTrailing(char* text, char c) {
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == c) --length;
  text[length] = '\0';
}

void TrimBoth(char* text, char c) {
  TrimTrailing(text, c);
  TrimLeading(text, c);
}

void SqueezeRuns(char* text, char c) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    // Compares with the last character written, not the last one read; out > text keeps out[-1]
    // inside the buffer.
    if (*in == c && out > text && out[-1] == c) continue;
    *out++ = *in;
  }
  *out = '\0';
}

void RemoveAll(char* text, char c) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = '\0';
}

const char* FindText(const char* text, const char* pattern) {
  for (const char* at = text;; ++at) {
    // Matching comes before the end test, so an empty pattern is found even in an empty text.
    if (MatchesAt(at, pattern)) return at;
    if (*at == '\0') return nullptr;
  }
}

char* FindText(char* text, const char* pattern) {
  return const_cast<char*>(FindText(static_cast<const char*>(text), pattern));
}

void UpperCaseInPlace(char* text) {
  for (; *text != '\0'; ++text) *text = AsciiUpper(*text);
}

bool NormalizeUserName(char* name, std::size_t capacity) {
  if (name == nullptr) return false;
  // Work on a copy, so that a refused name stays as the caller gave it.
  std::string work(name);
  // The helpers shorten the text through this pointer without changing work.size(), so from here
  // on it is read only up to its zero.
  char* last = work.data();
  TrimBoth(last, ' ');
  SqueezeRuns(last, ' ');

  const char* fax_tail = nullptr;  // from the character after the "F" on
  if (char* fax = FindText(last, "FAX#"); fax != nullptr) {
    *fax = '\0';
    // The tail keeps its own letter case: "Smith, John fax#12" ends as "John Smith Fax#12".
    fax_tail = fax + 1;
  }

  std::string normal;
  // The name now ends before any fax tail, so a comma found is before it.
  if (char* comma = std::strchr(last, ','); comma != nullptr) {
    const bool comma_first = comma == last;
    *comma = '\0';
    char* first = comma + 1;
    TrimBoth(first, ' ');
    TrimBoth(last, ' ');
    normal += first;
    // No blank is added when either side is missing: ",John" gives "John" and "Smith," gives
    // "Smith".
    if (!comma_first && *first != '\0') normal += ' ';
  }
  normal += last;
  if (fax_tail != nullptr) {
    normal += " F";
    normal += fax_tail;
    // A name that is only a fax tail would otherwise start with the blank of " F". The resize then
    // brings size() back in line for the checks below.
    TrimBoth(normal.data(), ' ');
    normal.resize(std::strlen(normal.data()));
  }

  if (normal.size() >= kUserNameWorkSize || normal.size() >= capacity) return false;
  std::memcpy(name, normal.c_str(), normal.size() + 1);
  return true;
}

bool FormatUserFileName(char* buffer, std::size_t capacity, const char* directory,
                        std::int32_t user_number, int suffix) {
  if (buffer == nullptr || capacity == 0) return false;
  if (directory == nullptr) directory = "";
  // 64 bits, so that the offset added to large numbers cannot overflow.
  const std::int64_t n = user_number;
  // Hexadecimal names start with a letter or have more than five digits, so none equals a decimal
  // one: 99999 gives usr99999, 100000 gives usrA0000.
  int written = n < 100000
                    ? std::snprintf(buffer, capacity, "%s%susr%05" PRId64, directory, "\\", n)
                    : std::snprintf(buffer, capacity, "%s%susr%05" PRIX64, directory, "\\",
                                    n + 0x87960);
  if (written >= 0 && static_cast<std::size_t>(written) < capacity && suffix != 0) {
    const std::size_t used = static_cast<std::size_t>(written);
    // The width pads with blanks, so suffix 7 is written as a point, two blanks and 7.
    const int more = std::snprintf(buffer + used, capacity - used, ".%3d", suffix);
    written = more < 0 ? more : written + more;
  }
  // snprintf returns the length the whole text needs, so a total of capacity or more means it was
  // cut.
  if (written < 0 || static_cast<std::size_t>(written) >= capacity) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace po
