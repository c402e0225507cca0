// SHELVER's text and number helpers.

#include "archiver/text_utils.h"

#include <gtest/gtest.h>

namespace po::archiver {
namespace {

TEST(ArchiverTextTest, CaseBlindComparisonsFoldOnlyAsciiLetters) {
  EXPECT_TRUE(EqualTextNoCase("abc", "ABC"));
  EXPECT_FALSE(EqualTextNoCase("abc", "abcd"));
  EXPECT_FALSE(EqualTextNoCase("\xE4", "\xC4"));
  EXPECT_TRUE(EqualBytesNoCase("abcX", "ABCy", 3));
  EXPECT_FALSE(EqualBytesNoCase("ab", "ABC", 3));  // shorter than n: never read past it
  std::size_t at = 99;
  EXPECT_TRUE(FindTextNoCase("inbox", "OX", &at));
  EXPECT_EQ(at, 3u);
  EXPECT_FALSE(FindTextNoCase("", "", &at));
  EXPECT_FALSE(FindTextNoCase("in", "inbox", &at));
  std::string text = "Mixed\xE4 case";
  UpperCaseText(text);
  EXPECT_EQ(text, "MIXED\xE4 CASE");
}

TEST(ArchiverTextTest, CountedComparisonRunsOverTheSecondText) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  for (const Case& c : {Case{"abc", "ABC", 0}, Case{"abc", "ab", 0}, Case{"abd", "ABC", -1}, Case{"abc", "ABD", 1},
                        Case{"ab", "abc", 1}}) {
    EXPECT_EQ(CompareCountedText(c.a, c.b), c.expected) << c.a << " " << c.b;
  }
}

TEST(ArchiverTextTest, NumbersArePaddedToTheirWidth) {
  EXPECT_EQ(FormatDecimal(7, 3, '0'), "007");
  EXPECT_EQ(FormatDecimal(1234, 2, '0'), "1234");
  EXPECT_EQ(FormatDecimal(70000, 0, ' '), "70000");
  EXPECT_EQ(FormatHexLong(655360, 1, '0'), "A0000");
  EXPECT_EQ(FormatHexLong(0, 4, ' '), "   0");
  EXPECT_EQ(FormatHexLong(0xFFFFFFFFu, 0, '0'), "FFFFFFFF");
}

TEST(ArchiverTextTest, PercentFormatterFillsItsConversions) {
  const FormatArgument args[] = {std::int32_t{5}, std::string_view("ab"), 'x'};
  EXPECT_EQ(FormatPercentText("%3d|%s|%c%%", args), "  5|ab|x%");
}

TEST(ArchiverTextTest, PercentFormatterStaysInsideItsTextsAndBuffer) {
  const FormatArgument text[] = {std::string_view("abc")};
  // A width beyond the text fills with blanks instead of reading past it.
  EXPECT_EQ(FormatPercentText("[%6s]", text), "[abc   ]");
  EXPECT_EQ(FormatPercentText("[%2s]", text), "[ab]");
  // Unknown conversions give their character; missing or mismatched
  // arguments give nothing; a lone '%' at the end is dropped.
  EXPECT_EQ(FormatPercentText("%7q%d%s%", text), "q");
  const FormatArgument huge[] = {std::string_view("x")};
  EXPECT_EQ(FormatPercentText("%99999999s", huge, 16).size(), 16u);
  EXPECT_EQ(FormatPercentText(std::string(100, 'a'), {}, 10), std::string(10, 'a'));
}

}  // namespace
}  // namespace po::archiver
