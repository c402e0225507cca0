/*
 * Splits stored names into their parts, builds the stored form from typed text, and compares names
 * without regard to ASCII case. The StoredName constructor finds the part boundaries once, and the
 * text forms are cut from them later. NormalizeNameInput produces bytes in the layout that
 * constructor expects, so a typed name can be wrapped and passed to StoredNamesMatch.
 */
#include "engine/directory/directory_name.h"

#include <algorithm>
#include <utility>

#include "engine/base/text_helpers.h"

namespace po {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The text with every run of blanks made a single blank.
std::string SqueezeBlanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

StoredName::StoredName(std::string bytes) : bytes_(std::move(bytes)) {
  // A missing zero makes find return npos, which min turns into the length. "Smith\0John\0" gives
  // first_end_ 5, two parts because 6 < 11, and second_end_ 10; "Smith\0" has one part because 6
  // is not below 6.
  first_end_ = std::min(bytes_.find('\0'), bytes_.size());
  two_parts_ = first_end_ + 1 < bytes_.size();
  if (two_parts_) {
    second_end_ = std::min(bytes_.find('\0', first_end_ + 1), bytes_.size());
  } else {
    second_end_ = first_end_;
  }
}

// The view points into bytes_, so it must not outlive this StoredName.
std::string_view StoredName::FirstPart() const { return std::string_view(bytes_).substr(0, first_end_); }

std::string_view StoredName::SecondPart() const {
  if (!two_parts_) return {};
  return std::string_view(bytes_).substr(first_end_ + 1, second_end_ - first_end_ - 1);
}

std::string StoredName::LastFirst() const {
  std::string out(FirstPart());
  if (two_parts_) {
    out += ", ";
    out += SecondPart();
  }
  return out;
}

std::string StoredName::FirstLast() const {
  if (!two_parts_) return std::string(FirstPart());
  std::string out(SecondPart());
  out += ' ';
  out += FirstPart();
  return out;
}

std::string NormalizeNameInput(std::string_view text) {
  std::string squeezed = SqueezeBlanks(TrimBlanks(text));
  std::size_t comma = squeezed.find(',');
  if (comma == std::string::npos) return squeezed + '\0';
  std::string_view all(squeezed);
  std::string_view last = all.substr(0, comma);
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string_view first = all.substr(comma + 1);
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  std::string stored(last);
  stored += '\0';
  // "Smith," therefore stays a one-part name. Only the first comma cuts: "Smith, John, Jr" becomes
  // "Smith\0John, Jr\0".
  if (!first.empty()) {
    stored += first;
    stored += '\0';
  }
  return stored;
}

std::size_t BoundedLength(const char* text, std::size_t limit) {
  return static_cast<std::size_t>(std::find(text, text + limit, '\0') - text);
}

int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int d = AsciiLower(a[i]) - AsciiLower(b[i]);
    if (d != 0) return d;
  }
  // As zero-terminated texts: the shorter one meets its zero first.
  if (a.size() == b.size()) return 0;
  // "Ann" against "Anna" gives -97, the negated 'a' that stands where the shorter text has its
  // zero.
  return a.size() < b.size() ? -AsciiLower(b[n]) : AsciiLower(a[n]);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool StoredNamesMatch(const StoredName& a, const StoredName& b) {
  if (a.length() != b.length()) return false;
  if (EqualNoCase(a.bytes(), b.bytes())) return true;
  auto reversed_matches = [](const StoredName& two, const StoredName& one) {
    // Exactly one of the names must have two parts. "Smith\0John\0" matches "John Smith\0", but
    // not "John\0Smith\0".
    return two.HasTwoParts() && !one.HasTwoParts() && EqualNoCase(two.FirstLast(), one.FirstPart());
  };
  return reversed_matches(a, b) || reversed_matches(b, a);
}

int LetterSlot(char c) {
  // Without the unsigned cast, bytes above 127 would be negative where char is signed and would
  // land in -1 instead of 26. 's' gives 18, '_' gives 26 and a digit gives -1.
  const unsigned char u = AsciiUpper(static_cast<unsigned char>(c));
  if (u < 'A') return -1;
  if (u > 'Z') return 26;
  return u - 'A';
}

}  // namespace po
