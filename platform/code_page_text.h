#pragma once
// Stored texts are DOS code page bytes; the terminal wants the character
// set of the user's locale. These helpers translate between the two for the
// console and for the programs' text output: to UTF-8 through the code
// page's own table, to any other character set through iconv. Stored text
// never drives the terminal: its control bytes are shown as harmless
// stand-ins in every character set.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace po {

// The character set (as nl_langinfo(CODESET) names it, "UTF-8" or
// "ANSI_X3.4-1968" say) of the locale named by LC_ALL, else LC_CTYPE, else
// LANG (the first one that is set and not empty; "C" when none is). Read
// through CurrentEnv(), so a test can pin it, and without changing the
// program's own locale. A locale that is not installed counts as UTF-8
// when its name says so, else as ASCII.
std::string LocaleCodeset();
// True when LocaleCodeset() is UTF-8.
bool LocaleIsUtf8();

// DOS bytes of code page 437 or 850 to UTF-8. Bytes above 127 come from the
// code page's table. The control bytes that the DOS console shows as
// pictures (all of 1 to 31 except bell, backspace, tab, line feed and
// carriage return, and 127) are shown as those pictures, so the field
// marker 0x11 reads as U+25C4; NUL and the five layout bytes pass.
std::string DosToUtf8(std::string_view dos_bytes, int code_page);

// UTF-8 back to code page bytes: ASCII passes, every character of the code
// page (the pictures above included) becomes its byte, anything else
// (characters the code page lacks, broken UTF-8 including over-long forms
// and surrogates) becomes '?', one for each byte of a broken sequence.
std::string Utf8ToDos(std::string_view utf8, int code_page);

// The length of the UTF-8 sequence that begins with `lead`: 1 for ASCII,
// 2 to 4 for a lead byte, 0 for a byte that cannot begin one.
int Utf8SequenceLength(unsigned char lead);

// Text between one code page and one character set.
class TextCharset {
 public:
  // `codeset` as nl_langinfo(CODESET) names it; `code_page` 437 or 850.
  TextCharset(const std::string& codeset, int code_page);

  bool utf8() const { return utf8_; }

  // Code page bytes as text of the character set. On UTF-8 this is
  // DosToUtf8. Elsewhere every byte goes through iconv from the code page;
  // the control bytes (1 to 31 but the five layout bytes, and 127) become
  // their DOS pictures where the character set has them. A byte the
  // character set cannot show becomes '?', but for the block 0xDB (the
  // masked echo) and the triangle 0x11 (the field marker), which become
  // '*' and '<'. So nothing but printable characters and the layout bytes
  // ever reaches the terminal.
  std::string FromDos(std::string_view dos_bytes) const;
  // Typed text of the character set as code page bytes. On UTF-8 this is
  // Utf8ToDos. Elsewhere each byte above 127 that is a character of both
  // becomes its code page byte; any other byte stays as it is.
  std::string ToDos(std::string_view typed) const;

 private:
  // FromDos without the shortcut for bytes that pass.
  std::string FromDosByByte(std::string_view dos_bytes) const;
  // The tables outside UTF-8: for ASCII built here, for any other
  // character set through iconv.
  void MakeAsciiTables();
  void MakeTablesThroughIconv(const std::string& codeset);

  bool utf8_;
  int code_page_;
  // Outside UTF-8: what each code page byte shows as, and which code page
  // byte each typed byte stands for.
  std::array<std::string, 256> shown_;
  std::array<std::uint8_t, 256> typed_{};
  // The bytes FromDos shows as they stand.
  std::array<bool, 256> passes_{};
};

// The character set of the locale and the code page as CurrentEnv() names
// them now (made again when they change).
const TextCharset& ConsoleCharset();

// The console's forms of FromDos and ToDos, through ConsoleCharset().
std::string ToConsoleText(std::string_view dos_bytes);
std::string FromConsoleText(std::string_view typed);

}  // namespace po
