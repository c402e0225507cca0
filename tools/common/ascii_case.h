#pragma once
// Names and titles compare without regard to the case of the ASCII letters;
// bytes above 127 compare as they are.

#include <string_view>

#include "engine/base/text_helpers.h"

namespace po {

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace po
