#include "platform/code_page_text.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_variable.h"

namespace po {
namespace {

using test::ScopedVariable;

TEST(DosToUtf8, CodePageCharactersAndPictures) {
  struct Case {
    std::string dos;
    int code_page;
    std::string utf8;
  } cases[] = {
      {"M\x81ller", 437, "Müller"},
      {"\xDB\xDB", 437, "██"},
      {"\x11", 437, "◄"},
      {"\x9B", 437, "¢"},
      {"\x9B", 850, "ø"},
      {"\xE1", 850, "ß"},
      {"\x1B[2J\x7F", 437, "←[2J⌂"},  // an escape byte is shown, not obeyed
      {"a\tb\r\n\a\b", 437, "a\tb\r\n\a\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosToUtf8(c.dos, c.code_page), c.utf8) << c.utf8;
}

TEST(Utf8ToDos, BackToCodePageBytes) {
  EXPECT_EQ(Utf8ToDos("Müller", 437), "M\x81ller");
  EXPECT_EQ(Utf8ToDos("ø", 850), "\x9B");
  EXPECT_EQ(Utf8ToDos("◄█", 437), "\x11\xDB");
  EXPECT_EQ(Utf8ToDos("€ ø", 437), "? ?");  // not in the code page
  EXPECT_EQ(Utf8ToDos("a\xC3", 437), "a?");  // broken sequence
  EXPECT_EQ(Utf8ToDos("\xF0\x9F\x98\x80!", 850), "?!");
}

// Only the shortest form of a character counts: longer forms of '/', of a
// zero byte or of a quote, UTF-16 surrogates and values past U+10FFFF are
// broken UTF-8, every byte of them a '?'.
TEST(Utf8ToDos, RejectsForbiddenForms) {
  EXPECT_EQ(Utf8ToDos("\xE0\x80\xAF", 437), "???");
  EXPECT_EQ(Utf8ToDos("a\xE0\x80\x80" "b", 437), "a???b");
  EXPECT_EQ(Utf8ToDos("\xF0\x80\x80\xA2", 437), "????");
  EXPECT_EQ(Utf8ToDos("\xED\xA0\x80", 437), "???");
  EXPECT_EQ(Utf8ToDos("\xF4\x90\x80\x80", 437), "????");
  // The forms just inside the limits are one character each.
  EXPECT_EQ(Utf8ToDos("\xE0\xA0\x80|\xED\x9F\xBF|\xF4\x8F\xBF\xBF", 437), "?|?|?");
  EXPECT_EQ(Utf8ToDos("\xC2\xA0\xE2\x96\x88", 437), "\xFF\xDB");
}

TEST(Utf8ToDos, EveryCodePageByteComesBack) {
  for (int code_page : {437, 850}) {
    for (int b = 1; b < 256; ++b) {
      if (code_page == 850 && (b == 20 || b == 21)) continue;  // 850 has its own pilcrow and section sign
      std::string dos(1, static_cast<char>(b));
      EXPECT_EQ(Utf8ToDos(DosToUtf8(dos, code_page), code_page), dos) << code_page << " byte " << b;
    }
  }
}

// Stored text with everything that could drive a terminal: CSI and OSC
// sequences, C1 bytes, DEL, and the two glyphs of the field editor.
constexpr char kHostile[] = "a\x1B[31mb\x1B]0;title\x07\x9B" "2J\x85\x7F\x11\xDB\t\r\n";

TEST(TextCharset, ControlBytesNeverReachTheTerminal) {
  struct Case {
    const char* codeset;
    int code_page;
    std::string shown;
  } cases[] = {
      // The bell and the layout bytes pass, as on the DOS console.
      {"UTF-8", 437, "a←[31mb←]0;title\a¢2Jà⌂◄█\t\r\n"},
      {"ANSI_X3.4-1968", 437, "a?[31mb?]0;title\a?2J?" "?<*\t\r\n"},
      {"ANSI_X3.4-1968", 850, "a?[31mb?]0;title\a?2J?" "?<*\t\r\n"},
      // Latin-1 through iconv: a code page letter becomes its Latin-1 byte,
      // never a C1 control.
      {"ISO-8859-1", 437, "a?[31mb?]0;title\a\xA2" "2J\xE0?<*\t\r\n"},
      {"ISO-8859-1", 850, "a?[31mb?]0;title\a\xF8" "2J\xE0?<*\t\r\n"},
      // A character set iconv does not know keeps ASCII only.
      {"NO-SUCH-CODESET", 437, "a?[31mb?]0;title\a?2J?" "?<*\t\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " " + std::to_string(c.code_page));
    EXPECT_EQ(TextCharset(c.codeset, c.code_page).FromDos(kHostile), c.shown);
  }
  // DOS pictures where an 8-bit set has them: the pilcrow and section sign.
  EXPECT_EQ(TextCharset("ISO-8859-1", 437).FromDos("\x14\x15\x01"), "\xB6\xA7?");
}

// The C locale's character set is built without iconv; iconv's own ASCII
// gives the very same texts both ways.
TEST(TextCharset, TheCLocalesAsciiMatchesIconvsAscii) {
  for (int code_page : {437, 850}) {
    const TextCharset built("ANSI_X3.4-1968", code_page);
    const TextCharset converted("ASCII", code_page);
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      EXPECT_EQ(built.FromDos(one), converted.FromDos(one)) << code_page << " byte " << b;
      EXPECT_EQ(built.ToDos(one), converted.ToDos(one)) << code_page << " byte " << b;
    }
  }
}

TEST(TextCharset, EveryByteShowsAsPrintableText) {
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15"}) {
    const TextCharset charset(codeset, 437);
    for (int b = 1; b < 256; ++b) {
      if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13) continue;
      const std::string shown = charset.FromDos(std::string(1, static_cast<char>(b)));
      ASSERT_EQ(shown.size(), 1u) << codeset << " byte " << b;
      const auto c = static_cast<unsigned char>(shown[0]);
      EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c >= 0xA0) << codeset << " byte " << b << " shows as " << int(c);
    }
  }
}

TEST(TextCharset, TypedTextBackToCodePageBytes) {
  EXPECT_EQ(TextCharset("UTF-8", 437).ToDos("Müller"), "M\x81ller");
  EXPECT_EQ(TextCharset("ISO-8859-1", 437).ToDos("M\xFCller \xA4"), "M\x81ller \xA4");  // no currency sign in 437
  EXPECT_EQ(TextCharset("ISO-8859-1", 850).ToDos("\xF8\xA4"), "\x9B\xCF");
  EXPECT_EQ(TextCharset("ANSI_X3.4-1968", 437).ToDos("a\x81\x1B"), "a\x81\x1B");
}

TEST(ToConsoleText, TranslatesOnlyOnAUtf8Locale) {
  ScopedVariable code_page("DOSCODEPAGE", "850");
  {
    ScopedVariable all("LC_ALL", std::nullopt);
    ScopedVariable ctype("LC_CTYPE", "de_DE.utf8");
    ScopedVariable lang("LANG", "C");
    EXPECT_TRUE(LocaleIsUtf8());
    EXPECT_EQ(ToConsoleText("\x9B"), "ø");
    EXPECT_EQ(FromConsoleText("ø"), "\x9B");
  }
  {
    ScopedVariable all("LC_ALL", "C");
    ScopedVariable lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(LocaleCodeset(), "ANSI_X3.4-1968");
    EXPECT_FALSE(LocaleIsUtf8());
    EXPECT_EQ(ToConsoleText("\x9B\x11"), "?<");
    EXPECT_EQ(FromConsoleText("ø"), "ø");  // bytes that are no ASCII stay as typed
  }
  {
    ScopedVariable all("LC_ALL", "");
    ScopedVariable ctype("LC_CTYPE", std::nullopt);
    ScopedVariable lang("LANG", "en_US.UTF-8");
    EXPECT_TRUE(LocaleIsUtf8());
  }
}

}  // namespace
}  // namespace po
