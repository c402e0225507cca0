#pragma once
// Plain helpers on zero-terminated 8-bit texts, changed in place, and the two
// name helpers of the log-in: the normal form of a user name and the name of
// a user's mailbox file. Case folding touches the letters A to Z only.

#include <cstddef>
#include <cstdint>

namespace po {

// The letter a-z as A-Z; every other byte (those above 127 included) as
// it is. The one case folding of names, titles and passwords.
constexpr unsigned char AsciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr char AsciiUpper(char c) { return static_cast<char>(AsciiUpper(static_cast<unsigned char>(c))); }
// The letter A-Z as a-z, every other byte as it is: the folding of the
// comparisons that order names with the letters taken as lower case (the
// bytes between 'Z' and 'a' then sort before the letters).
constexpr unsigned char AsciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Remove the leading run, the trailing run, or both runs of `c`.
void TrimLeading(char* text, char c);
void TrimTrailing(char* text, char c);
void TrimBoth(char* text, char c);
// Every run of `c` becomes a single `c`.
void SqueezeRuns(char* text, char c);
// Removes every `c`.
void RemoveAll(char* text, char c);
// The first place where `pattern` occurs in `text`, ignoring the case of A
// to Z; null when it does not occur. An empty pattern is found at the start.
const char* FindText(const char* text, const char* pattern);
char* FindText(char* text, const char* pattern);
// Upper-cases the letters a to z.
void UpperCaseInPlace(char* text);

// The longest normal form NormalizeUserName makes, terminating zero included.
inline constexpr std::size_t kUserNameWorkSize = 256;

// Brings a log-in name into its normal form, in place: surrounding blanks
// gone and inner runs of blanks made single; "last, first" becomes
// "first last"; a fax tail ("FAX#" and what follows, in any case) is kept
// after " F" at the end. `capacity` is the size of the buffer at `name`: the
// normal form can be one character longer than the name given.
// Returns false, leaving the name as it was, when the normal form would be
// longer than kUserNameWorkSize - 1 characters or would not fit the buffer.
bool NormalizeUserName(char* name, std::size_t capacity);

// Writes the mailbox file name of user `user_number` under `directory` into
// `buffer`: directory, "\", "usr" and five decimal digits below 100000, from
// 100000 on the hexadecimal digits of user_number + 0x87960 (100000 gives
// usrA0000); a non-zero `suffix` adds "." and the suffix right-aligned in
// three places. Returns false, leaving an empty text, when the name does not
// fit `capacity` bytes: a cut name would name another file.
bool FormatUserFileName(char* buffer, std::size_t capacity, const char* directory,
                        std::int32_t user_number, int suffix = 0);

}  // namespace po
