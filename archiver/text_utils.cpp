/*
 * Compares and searches text through one folding function and turns numbers into padded digits.
 * The percent formatter builds on the decimal one and uses its arguments in order; nothing is kept
 * between calls.
 */
#include "archiver/text_utils.h"

#include <algorithm>

namespace po::archiver {

char UpperCaseChar(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

void UpperCaseText(std::string& text) {
  for (char& ch : text) ch = UpperCaseChar(ch);
}

bool EqualBytesNoCase(std::string_view a, std::string_view b, std::size_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (UpperCaseChar(a[i]) != UpperCaseChar(b[i])) return false;
  }
  return true;
}

bool EqualTextNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && EqualBytesNoCase(a, b, a.size());
}

bool FindTextNoCase(std::string_view text, std::string_view part, std::size_t* index) {
  // An empty part matches at 0 in a text that is not empty; `index` is written only on success.
  if (text.empty() || part.size() > text.size()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (EqualBytesNoCase(text.substr(at), part, part.size())) {
      *index = at;
      return true;
    }
  }
  return false;
}

int CompareCountedText(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Only b running past a counts as a difference; a longer than b ends the loop with 0, so
    // "SMITH" against "sm" is equal.
    if (i >= a.size()) return 1;
    // Unsigned, so bytes above 127 sort after the letters even where char is signed.
    const auto ca = static_cast<unsigned char>(UpperCaseChar(a[i]));
    const auto cb = static_cast<unsigned char>(UpperCaseChar(b[i]));
    if (cb < ca) return -1;
    if (cb > ca) return 1;
  }
  return 0;
}

namespace {

std::string Padded(std::string digits, int width, char pad) {
  if (width > 0 && digits.size() < static_cast<std::size_t>(width)) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), pad);
  }
  return digits;
}

}  // namespace

std::string FormatDecimal(std::int32_t value, int width, char pad) {
  // A negative value prints as 0: -5 at width 3 with pad '0' gives 000.
  return Padded(std::to_string(value < 0 ? 0 : value), width, pad);
}

std::string FormatHexLong(std::uint32_t value, int width, char pad) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Runs at least once, so 0 still gives a digit.
  do {
    digits.insert(digits.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return Padded(std::move(digits), width, pad);
}

std::string FormatPercentText(std::string_view format, std::span<const FormatArgument> arguments,
                              std::size_t limit) {
  std::string out;
  std::size_t next = 0;
  // An argument of the wrong kind is used up too, so later conversions keep their own arguments.
  auto take = [&]() -> const FormatArgument* { return next < arguments.size() ? &arguments[next++] : nullptr; };
  for (std::size_t i = 0; i < format.size() && out.size() < limit; ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    int width = 0;
    bool has_width = false;
    // Widths beyond the buffer are pointless; the cap keeps them small.
    while (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
      // Capping at each digit also keeps the product from overflowing: with a limit of 512,
      // "%9999d" goes 9, 99, 512, 512.
      width = std::min(width * 10 + (format[++i] - '0'), static_cast<int>(limit));
      has_width = true;
    }
    if (i + 1 >= format.size()) break;
    const char conversion = format[++i];
    if (conversion == 's') {
      const FormatArgument* arg = take();
      std::string_view text = arg && std::holds_alternative<std::string_view>(*arg) ? std::get<std::string_view>(*arg)
                                                                                     : std::string_view();
      // Tells "%0s", an empty field, from "%s", the whole text.
      if (has_width) {
        std::string field(text.substr(0, static_cast<std::size_t>(width)));
        field.resize(static_cast<std::size_t>(width), ' ');
        out += field;
      } else {
        out += text;
      }
    } else if (conversion == 'd') {
      const FormatArgument* arg = take();
      if (arg && std::holds_alternative<std::int32_t>(*arg)) out += FormatDecimal(std::get<std::int32_t>(*arg), width, ' ');
    } else if (conversion == 'c') {
      const FormatArgument* arg = take();
      if (arg && std::holds_alternative<char>(*arg)) out += std::get<char>(*arg);
    } else {
      out += conversion;
    }
  }
  // The loop tests the length only between items, so the last one can overshoot.
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace po::archiver
