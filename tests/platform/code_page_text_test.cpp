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
    EXPECT_FALSE(LocaleIsUtf8());
    EXPECT_EQ(ToConsoleText("\x9B\x11"), "\x9B\x11");
    EXPECT_EQ(FromConsoleText("ø"), "ø");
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
