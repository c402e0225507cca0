#pragma once
// The stored form of directory names and the text rules the directory
// compares them by.
//
// A person's name is stored in two parts: the last name, a zero byte, the
// first name, a zero byte ("Smith\0John\0", length 11). A one-part name (a
// post office, or a person entered without a comma) is the text and its
// zero. The length always counts the zero bytes. Derived text forms: the
// last-first form joins the parts with ", " ("Smith, John"), the
// first-last form puts the second part, one blank and the first part
// ("John Smith"); a one-part name is both forms as it is.
//
// Comparisons fold the case of the ASCII letters only; bytes above 127
// compare as they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace po {

// Names and search keys of this many bytes or more, zero included, lie
// beyond what the directory's name look-up takes.
inline constexpr std::size_t kNameKeyLimit = 128;

class StoredName {
 public:
  StoredName() = default;
  // The bytes as stored; their count is the stored length.
  explicit StoredName(std::string bytes);

  const std::string& bytes() const { return bytes_; }
  std::size_t length() const { return bytes_.size(); }
  // True when a second part follows the first zero byte.
  bool HasTwoParts() const { return two_parts_; }
  // The last name, or the whole text of a one-part name.
  std::string_view FirstPart() const;
  // The first name; empty for a one-part name.
  std::string_view SecondPart() const;

  std::string LastFirst() const;
  std::string FirstLast() const;
  // The buffer a caller needs for the last-first form: the stored length,
  // plus one when there are two parts (", " is one byte longer than the
  // zero it replaces).
  std::size_t TextBufferSize() const { return length() + (two_parts_ ? 1 : 0); }

 private:
  std::string bytes_;
  std::size_t first_end_ = 0;   // index of the first zero, or the length
  std::size_t second_end_ = 0;  // end of the second part
  bool two_parts_ = false;
};

// The stored form of a name typed in the last-first form: blanks trimmed
// at both ends and runs of blanks made single; the text is cut at its
// first comma, the blanks around the comma dropped, and a non-empty text
// after it becomes the second part. "Smith , John" gives "Smith\0John\0";
// "John Smith" gives "John Smith\0". Both have the stored length 11.
std::string NormalizeNameInput(std::string_view text);

// The length of a zero-terminated text, counting no further than `limit`
// (so a text without a zero within reach is never read past it).
std::size_t BoundedLength(const char* text, std::size_t limit);

// Compares two texts with the ASCII letters folded to lower case: the
// difference of the first differing folded bytes, 0 when equal.
int CompareNoCase(std::string_view a, std::string_view b);
// True when the texts are equal ignoring the case of the ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// The directory's name match of two stored forms of the same length: equal
// ignoring case, or one is "x\0y\0" and the other "y x\0".
bool StoredNamesMatch(const StoredName& a, const StoredName& b);

// The letter-index slot of a character: 0-25 for the letters (either
// case), 26 for every byte above 'Z' (bytes above 127 included), -1 for a
// byte below 'A', which ends an index path.
int LetterSlot(char c);

}  // namespace po
