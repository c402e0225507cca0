#pragma once
// Stored texts are DOS code page bytes; a terminal on a UTF-8 locale wants
// UTF-8. These helpers translate between the two for the console and for
// the programs' text output. On any other locale the bytes pass unchanged.

#include <string>
#include <string_view>

namespace po {

// True when the locale named by LC_ALL, else LC_CTYPE, else LANG (the first
// one that is set and not empty) is a UTF-8 locale. Read through
// CurrentEnv(), so a test can pin it.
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

// The console's forms of the two: the active code page from
// CurrentEnv()->CodePage(), and a translation only when LocaleIsUtf8().
std::string ToConsoleText(std::string_view dos_bytes);
std::string FromConsoleText(std::string_view typed);

}  // namespace po
