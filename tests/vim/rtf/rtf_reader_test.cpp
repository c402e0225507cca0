// The rich-text reader: the header it requires, lines and runs, the cut
// of long lines, paragraph spacing, tabs, characters by code, skipped
// destinations, the writer's documents read back, and damaged documents.

#include <gtest/gtest.h>

#include <string>

#include "tests/vim/rtf/rtf_documents.h"
#include "vim/rtf/rtf_reader.h"

namespace po::vim::test {
namespace {

using Runs = std::vector<std::pair<int, int>>;

ReadLine Line(const std::string& text, Runs runs) { return ReadLine{text, std::move(runs)}; }

std::vector<std::string> Texts(const ReadDocument& read) {
  std::vector<std::string> texts;
  for (const ReadLine& line : read.lines) texts.push_back(line.text);
  return texts;
}

// The first group must open the document and have the word rtf with the value 1 as its first word.
// Case does not matter and line ends may stand between brace and word, but a blank before the
// brace is refused. The closing brace is not required.
TEST(RtfReaderTest, ADocumentMustStartWithAGroupAndRtfOne) {
  for (const char* refused : {"", "rtf1 x", "{rtf1}", "{\\rtf2 x}", "{\\rtf x}", " {\\rtf1 x}", "\\rtf1{",
                              "{{\\rtf1 x}}", "{\\ansi\\rtf1 x}"}) {
    EXPECT_FALSE(ReadWholeDocument(refused).accepted) << refused;
  }
  for (const char* accepted : {"{\\rtf1", "{\\rtf1 x}", "{\\RTF1\\ansi x}", "{\r\n\\rtf1 x}"}) {
    EXPECT_TRUE(ReadWholeDocument(accepted).accepted) << accepted;
  }
}

TEST(RtfReaderTest, ABoldWordAndPlainTextGiveOneLineOfTwoRuns) {
  // The header takes every word before the first text, so the body
  // starts with a colour word.
  const ReadDocument read = ReadWholeDocument("{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Tms;}}\\cf0 \\b bold\\b0  text}");
  ASSERT_TRUE(read.accepted);
  // The first blank after "\b0" ends the word and the second is text, so the plain run is " text"
  // with 5 characters.
  EXPECT_EQ(read.lines, (std::vector<ReadLine>{Line("bold text", {{4, 0x10}, {5, 0x70}})}));
}

TEST(RtfReaderTest, StylesAndColoursMakeTheAttribute) {
  struct Case {
    const char* body;
    int attribute;
  };
  // The low digit of the attribute is the text colour and the high digit the background. With
  // colour 0 the styles use the high digit: bold adds 1, italic 2, underline 4, so bold italic is
  // 0x30. All three would make 0x70, the plain attribute, and get 0x0F instead. Equal colours
  // would hide the text, so 3 on 3 becomes 0x3F. Colour 99 falls back to plain, and "\plain"
  // leaves bold on.
  const Case cases[] = {
      {"\\cf0 x", 0x70},           {"\\cf0 \\i x", 0x20},          {"\\cf0 \\b\\i x", 0x30},
      {"\\cf0 \\ul x", 0x40},      {"\\cf0 \\uld\\b x", 0x50},     {"\\cf0 \\ulw\\i x", 0x60},
      {"\\cf0 \\b\\i\\ul x", 0x0F}, {"\\cf0 \\ul\\ulnone x", 0x70}, {"\\cf0 \\b\\plain x", 0x10},
      {"\\cf0 \\uldb x", 0x70},    {"\\cf2 \\cb4 x", 0x42},        {"\\cf7 x", 0x7F},
      {"\\cb3 \\cf3 x", 0x3F},     {"\\cf12 \\b1 \\b0 x", 0x7C},   {"\\cf99 x", 0x70},
      {"\\cb-1 \\cf1 x", 0x01},
  };
  for (const Case& c : cases) {
    const ReadDocument read = ReadWholeDocument(std::string("{\\rtf1 ") + c.body + "}");
    ASSERT_EQ(read.lines.size(), 1u) << c.body;
    EXPECT_EQ(read.lines[0].runs, (Runs{{1, c.attribute}})) << c.body;
  }
}

TEST(RtfReaderTest, AColourTableMapsItsIndexes) {
  const ReadDocument read = ReadWholeDocument(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green100\\blue0;\\red0\\green0\\blue0;\\b;;;;;;;;;;;;}"
      "\\cf1 a\\cf2 b\\cf3 c\\cf4 d\\cf5 e}");
  ASSERT_EQ(read.lines.size(), 1u);
  // The first ";" closes entry 0, so red is entry 1. Black and the bad entry both come out as
  // 0x70, which is why c and d join in one run of 2, while the bare entry 5 keeps its own number
  // as colour.
  EXPECT_EQ(read.lines[0].runs, (Runs{{1, 0x7C}, {1, 0x72}, {2, 0x70}, {1, 0x75}}))
      << "red, green, black, a bad entry, an entry of only \";\"";
  const ReadDocument short_table =
      ReadWholeDocument("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\cf1 a\\cf2 b\\cf3 c}");
  ASSERT_EQ(short_table.lines.size(), 1u);
  EXPECT_EQ(short_table.lines[0].runs, (Runs{{1, 0x79}, {1, 0x70}, {1, 0x73}}))
      << "the entry the brace cuts is bad, the ones after it keep their colours";
}

TEST(RtfReaderTest, TwoHundredCharactersOfWordsAreCutAfterBlanks) {
  std::string words;
  // A word with its blank takes 6 or 8 characters, so a full line has a blank close to its end and
  // the last one is clearly apart from earlier ones.
  for (int i = 0; words.size() < 200; ++i) words += "word" + std::to_string(i % 7) + (i % 3 == 0 ? "ab " : " ");
  words.resize(200);
  const ReadDocument read = ReadWholeDocument("{\\rtf1\\cf0 " + words + "}");
  // Three lines of 66 hold 198 characters, so 200 need at least four.
  ASSERT_GE(read.lines.size(), 4u);
  std::string joined;
  for (std::size_t i = 0; i < read.lines.size(); ++i) {
    const std::string& text = read.lines[i].text;
    EXPECT_LE(text.size(), 66u);
    if (i + 1 < read.lines.size()) {
      EXPECT_EQ(text.back(), ' ') << text;
      EXPECT_GT(text.size(), 55u) << "cut at the last blank, not an earlier one";
    }
    joined += text;
  }
  EXPECT_EQ(joined, words);
  // Without a blank to go back to, the cut falls at the full 66 characters: 150 = 66 + 66 + 18.
  const ReadDocument unbroken = ReadWholeDocument("{\\rtf1\\cf0 " + std::string(150, 'x') + "}");
  EXPECT_EQ(Texts(unbroken), (std::vector<std::string>{std::string(66, 'x'), std::string(66, 'x'), std::string(18, 'x')}));
}

TEST(RtfReaderTest, ALineCutBackReadsOnWithTheRunsAndGroupsOfItsBreak) {
  // A run is closed after the last blank and before the cut; the cut line
  // keeps only the runs before the blank, and the next line reads the bold
  // word again inside its group.
  const std::string body = std::string(59, 'p') + " {\\b ab}cdefg {\\i hi}";
  const ReadDocument read = ReadWholeDocument("{\\rtf1\\cf0 " + body + "}");
  // The 59 letters and the blank make 60, and "abcdefg" would bring the line to 67, one over the
  // limit. The cut goes back to the blank, so "ab" is read twice but appears once, still bold.
  EXPECT_EQ(read.lines, (std::vector<ReadLine>{Line(std::string(59, 'p') + " ", {{60, 0x70}}),
                                               Line("abcdefg hi", {{2, 0x10}, {6, 0x70}, {2, 0x20}})}));
}

TEST(RtfReaderTest, LineEndsAndParagraphSpacing) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  };
  // Each 240 of spacing makes one line end: "\sb480" in a line ends it and adds one empty line,
  // and "\sb240" ends it only. "\sa480" adds two empty lines after each paragraph until "\pard"
  // clears it. Negative spacing counts as none. A backslash before LF ends the line, before CR it
  // does not.
  const Case cases[] = {
      {"\\cf0 one\\line two\\par three\\sect four\\\nfive\\\rsix", {"one", "two", "three", "four", "fivesix"}},
      {"\\cf0 first\\sb480 second", {"first", "", "second"}},
      {"\\cf0 first\\sb240 second\\sb0  third", {"first", "second third"}},
      {"\\cf0 \\sa480 one\\par two\\par\\pard three\\par four", {"one", "", "", "two", "", "", "three", "four"}},
      {"\\cf0 a\\sb-9000 b\\sa-30000 c\\par d", {"abc", "d"}},
      {"\\cf0 a\\sb99999999 b", std::vector<std::string>(1 + 136, "")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.lines;
    // The huge value is limited to 136 empty lines, where its plain division by 240 would give
    // over 416,000. The table holds just the empty lines, so the text around them is filled in
    // here.
    if (std::string(c.body).find("99999999") != std::string::npos) {
      expected.front() = "a";
      expected.push_back("b");
    }
    EXPECT_EQ(Texts(ReadWholeDocument(std::string("{\\rtf1 ") + c.body + "}")), expected) << c.body;
  }
  // Spacing before acts where its word is read, so the value from the header adds nothing ahead of
  // y. The one empty line comes from the 240 after the paragraph.
  const ReadDocument spaced = ReadWholeDocument("{\\rtf1\\sb720\\sa240\\cf0 x\\par y}");
  EXPECT_EQ(Texts(spaced), (std::vector<std::string>{"x", "", "y"})) << "spacing taken in the header";
}

TEST(RtfReaderTest, TabsAndSpecialCharacters) {
  struct Case {
    const char* body;
    const char* text;
  };
  // Tabs pad to the next multiple of 8: a with 7 blanks reaches column 8, and two tabs after b
  // reach 24. Typographic signs become their nearest plain characters. A code with bad digits
  // loses just its backslash and quote, so "\'4y" leaves "4y", and a code of 00 gives no
  // character, since a zero would end the line's text early.
  const Case cases[] = {
      {"\\cf0 a\\tab b\\tab\\tab c", "a       b               c"},
      {"\\cf0 \\bullet\\emdash\\endash\\_\\~\\ldblquote\\rdblquote\\lquote\\rquote\\\\\\{\\}", "*--- \"\"''\\{}"},
      {"\\'e9t\\'E9 \\'41", "\xE9t\xE9 A"},
      {"\\cf0 a\\|b\\-c\\:d\\qc\\li720\\fi-360 e\\unknownword f", "abcdef"},
      {"\\cf0 x\\'4y \\'", "x4y "},
      {"\\cf0 x\\'zz", "xzz"},
      {"\\cf0 x\\'00y", "xy"},
  };
  for (const Case& c : cases) {
    const ReadDocument read = ReadWholeDocument(std::string("{\\rtf1 ") + c.body + "}");
    ASSERT_EQ(read.lines.size(), 1u) << c.body;
    EXPECT_EQ(read.lines[0].text, c.text) << c.body;
  }
  const std::string tabbed = "{\\rtf1\\cf0 " + std::string(65, 'a') + "\\tab b\\tab c}";
  // Padding from a tab may run past the 66 characters at which words are cut. Columns start again
  // at 0 on the new line, so b is followed by 7 blanks.
  EXPECT_EQ(Texts(ReadWholeDocument(tabbed)), (std::vector<std::string>{std::string(65, 'a') + "       ", "b       c"}))
      << "a tab at 65 pads to 72 and breaks the line there";
}

TEST(RtfReaderTest, DestinationsAreSkipped) {
  // Skipping has to count inner groups and pass over the escaped brace, or the "z" after it would
  // come out as text.
  const ReadDocument read = ReadWholeDocument(
      "{\\rtf1\\cf0 a{\\*\\generator x {y} \\} z}b{\\info{\\title t}}c{\\field{\\fldinst q}}d"
      "{\\footnote f}{\\header h}{\\pic 0a0b}{\\stylesheet{s;}}{\\xe x}e}");
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(read.lines[0].text, "abcde");
  // The text on both sides of the skipped groups joins in one run, so a skipped group does not
  // close the current run.
  EXPECT_EQ(read.lines[0].runs, (Runs{{5, 0x70}}));
}

TEST(RtfReaderTest, TheWritersDocumentsReadBackWithTheirLinesAndRuns) {
  const std::vector<ReadLine> lines = {
      Line("Plain start, then", {{17, 0x70}}),
      Line("", {}),
      Line("bold and {braced} red", {{5, 0x10}, {12, 0x70}, {4, 0x7C}}),
      Line("C:\\PATH\\FILE.TXT \xE9t\xE9", {{17, 0x1F}, {3, 0x4E}}),
      Line("every colour", {{1, 0x01}, {1, 0x12}, {1, 0x23}, {1, 0x34}, {1, 0x45}, {1, 0x56}, {1, 0x67}, {1, 0x78},
                             {1, 0x09}, {1, 0x1A}, {1, 0x2B}, {1, 0x3C}}),
  };
  std::string text;
  std::string runs;
  for (const ReadLine& line : lines) {
    text += line.text + "\r\n";
    // The stream has a length byte and an attribute byte for each run and a zero after the last
    // run of a line. The empty line therefore contributes just its zero, and no run may have the
    // length 0.
    for (const auto& [length, attribute] : line.runs) {
      runs += static_cast<char>(length);
      runs += static_cast<char>(attribute);
    }
    runs += '\0';
  }
  const WrittenDocument written = WriteDocument(text, runs);
  ASSERT_EQ(written.status, 0u);
  const ReadDocument read = ReadWholeDocument(written.bytes);
  ASSERT_TRUE(read.accepted);
  std::vector<ReadLine> expected = lines;
  expected.push_back(Line("", {}));  // the document's closing \par
  EXPECT_EQ(read.lines, expected);
}

TEST(RtfReaderTest, GroupsNestNoDeeperThanTheStackAndNeverPopTheFirstEntry) {
  // Opening 30 groups and closing 40 unbalances the count both ways. Only the text is compared, as
  // the styles kept beyond the stack's limit are not part of the promise here.
  const ReadDocument deep = ReadWholeDocument("{\\rtf1\\cf0 a" + std::string(30, '{') + "\\b b" + std::string(40, '}') +
                                              "c\\i d}}}}e}");
  ASSERT_EQ(deep.lines.size(), 1u);
  EXPECT_EQ(deep.lines[0].text, "abcde");
  // Text after the brace that closes the document is still read, and the last group takes over
  // bold from around it, so all three letters share one run.
  const ReadDocument braces = ReadWholeDocument("{\\rtf1\\cf0 }}}}\\b a}}}b{c");
  ASSERT_EQ(braces.lines.size(), 1u);
  EXPECT_EQ(braces.lines[0].runs, (Runs{{3, 0x10}})) << "closing braces at depth 1 change nothing";
}

TEST(RtfReaderTest, DamagedDocumentsGiveWellFormedLines) {
  // The headers are intact and the damage comes after them, which is why each document must still
  // be accepted. The last entry gives its length because a plain literal would stop at the zero
  // inside it.
  std::vector<std::string> damaged = {
      "{\\rtf1\\cf0 unbalanced}}}}}{{{{",
      "{\\rtf1\\cf0 " + std::string(40, 'a') + "\\" + std::string(5000, 'q') + "1 x",
      "{\\rtf1\\cf0 \\cb99999999999999999999 \\cf-99999999999999 \\sa99999999999 x\\par y",
      "{\\rtf1\\cf0 \\'", "{\\rtf1\\cf0 \\'4", "{\\rtf1\\cf0 a\\",
      "{\\rtf1\\cf0 end {\\*\\inside {a group",
      "{\\rtf1{\\colortbl\\red", "{\\rtf1{\\colortbl;;;;;;;;;;;;;;;;;;;;;;;;;;;;}\\cf3 x",
      "{\\rtf1{\\colortbl\\red300\\green-5\\blue;\\par;{;}\\'41;}\\cf1 a\\cf2 b\\cf3 c",
      "{\\rtf1\\cf0 " + std::string(5000, '{') + "x\\b y" + std::string(5000, '}') + "z",
      "{\\rtf1\\cf0 " + std::string(300, ' '),
      "{\\rtf1\\cf0 " + std::string(300, '\t') + "\\tab\\tab\\tab\\tab\\tab\\tab\\tab\\tab\\tab\\tab\\tab",
      std::string("{\\rtf1\\cf0 a\0b", 13),
  };
  std::string mixed = "{\\rtf1\\cf0 ";
  // The first matching divisor decides the prefix, so 35 gives bold and not italic. Word lengths
  // go from 0 to 12, which mixes groups, tabs and cuts in many combinations and yet repeats
  // exactly on each run.
  for (int i = 0; i < 400; ++i) mixed += (i % 5 == 0 ? "\\b " : i % 7 == 0 ? "{\\i " : i % 11 == 0 ? "}" : "") + std::string(i % 13, 'w') + (i % 3 == 0 ? " " : "\\tab ");
  damaged.push_back(mixed);
  for (const std::string& document : damaged) {
    // The lines are not compared with expected text, since the checks that matter are made inside
    // this call.
    const ReadDocument read = ReadWholeDocument(document);  // checks each line's form
    EXPECT_TRUE(read.accepted) << document.substr(0, 60);
  }
}

}  // namespace
}  // namespace po::vim::test
