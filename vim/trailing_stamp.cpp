#include "vim/trailing_stamp.h"

#include <cctype>
#include <cstring>

namespace po::vim {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a field of one or two digits at *p (two characters count as a
// two-digit field only when both are digits) and advances *p past it.
bool ReadField(const char** p, int* value) {
  const char* s = *p;
  if (!IsDigit(s[0])) return false;
  if (IsDigit(s[1])) {
    *value = (s[0] - '0') * 10 + (s[1] - '0');
    *p = s + 2;
  } else {
    *value = s[0] - '0';
    *p = s + 1;
  }
  return true;
}

// A field followed directly by its separator, which is passed over.
bool ReadFieldThen(const char** p, int* value, bool (*is_separator)(char)) {
  if (!ReadField(p, value)) return false;
  if (!is_separator(**p)) return false;
  ++*p;
  return true;
}

bool IsSlash(char c) { return c == '/'; }
bool IsColon(char c) { return c == ':'; }

bool ReadsAsStamp(const char* stamp) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  const char* p = stamp;
  if (!ReadFieldThen(&p, &month, IsSlash) || !ReadFieldThen(&p, &day, IsSlash) ||
      !ReadFieldThen(&p, &year, IsBlank) || !ReadFieldThen(&p, &hour, IsColon) || !ReadField(&p, &minute) ||
      *p != 0) {
    return false;
  }
  return month <= 99 && day >= 1 && day <= 31 && year <= 99 && hour <= 23 && minute <= 59;
}

bool OnlyWhiteSpace(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

void StripTrailingStamp(char* text) {
  std::size_t length = std::strlen(text);
  std::size_t blanks = 0;
  std::size_t cut = length;
  for (std::size_t i = length; i > 0; --i) {
    if (IsBlank(text[i - 1]) && ++blanks == 2) {
      cut = i - 1;
      break;
    }
  }
  if (blanks < 2 || OnlyWhiteSpace(text, cut)) return;
  if (ReadsAsStamp(text + cut + 1)) text[cut] = 0;
}

}  // namespace po::vim
