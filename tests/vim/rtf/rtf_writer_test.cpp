// The rich-text writer: its header, the runs, the characters it escapes,
// a destination too small, and its documents read by a plain reader of
// the published format.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/vim/rtf/rtf_documents.h"
#include "vim/item_sink.h"
#include "vim/rtf/rtf_writer.h"

namespace po::vim::test {
namespace {

// The expected header, kept apart from kRtfDocumentHeader so that a change to the writer's
// constant shows up as a difference.
const std::string kHeaderLines[] = {
    R"({\rtf1\ansi \deff0\deflang1024{\fonttbl{\f0\froman Tms Rmn;}{\f1\froman Symbol;}{\f2\fswiss Helv;}})",
    R"({\colortbl;\red0\green0\blue127;\red0\green127\blue0;\red0\green127\blue127;\red127\green0\blue0;)",
    R"(\red127\green0\blue127;\red127\green127\blue0;\red127\green127\blue127;;\red0\green0\blue255;)",
    R"(\red0\green255\blue0;\red0\green255\blue255;\red255\green0\blue0;\red255\green0\blue255;)",
    R"(\red255\green255\blue0;\red255\green255\blue255;}\paperw12240\paperh15840\margl1800\margr1800\margt1440\margb1440)",
    R"(\gutter0 \defformat\sectd \pard\plain {\plain \f0 \cb7 \cf0 )",
};

// Joins the six lines with CR LF but puts none after the last, whose final space ends the \cf0
// control word. The result is 560 bytes long, and the tests below cut at that offset to look at
// the body alone.
std::string Header() {
  std::string header;
  for (int i = 0; i < 6; ++i) header += kHeaderLines[i] + (i < 5 ? "\r\n" : "");
  return header;
}

// Builds a runs stream: pairs of a length and an attribute byte, with a zero length ending each
// line. Appending byte by byte keeps the zeros, which a C string literal would lose. A length has
// to fit in one byte.
std::string Runs(std::initializer_list<int> bytes) {
  std::string runs;
  for (int b : bytes) runs += static_cast<char>(b);
  return runs;
}

TEST(RtfWriterTest, AnEmptyItemIsTheHeaderAndTheClosing) {
  ASSERT_EQ(Header().size(), 560u);
  EXPECT_EQ(kRtfDocumentHeader, Header());
  const WrittenDocument written = WriteDocument("", "");
  EXPECT_EQ(written.status, 0u);
  EXPECT_EQ(written.bytes, Header() + "\\par }}");
}

TEST(RtfWriterTest, EachRunNamesItsColoursBeforeItsCharacters) {
  // The high half of an attribute is the \cb number and the low half the \cf number: 0x1F gives
  // \cb1 \cf15 for "abc", 0x70 gives \cb7 \cf0 for "defg". The lone zero after that line's own
  // zero stands for the empty second line.
  const WrittenDocument written = WriteDocument("abcdefg\r\n\r\nxy\r\n", Runs({3, 0x1F, 4, 0x70, 0, 0, 2, 0x4E, 0}));
  EXPECT_EQ(written.status, 0u);
  EXPECT_EQ(written.bytes.substr(560), "\\cb1 \\cf15 abc\\cb7 \\cf0 defg\\\n\\\n\\cb4 \\cf14 xy\\\n\\par }}");
}

TEST(RtfWriterTest, CharactersThatRtfGivesMeaningAreEscaped) {
  // The length 18 is counted by hand and must follow any change to the text. CR vanishes, LF
  // becomes a backslash and a line feed, and 0x01 and 0xE9 turn into hex escapes, while 0x7F
  // passes through as it is.
  const std::string text = std::string("a\tb\nc\\d{e}f\rg\xE9h\x01i\x7F", 18);
  const WrittenDocument written = WriteDocument(text, "", false);
  EXPECT_EQ(written.status, 0u);
  EXPECT_EQ(written.bytes.substr(560), "a\\tab b\\\nc\\\\d\\{e\\}fg\\'e9h\\'01i\x7F\\par }}");
}

TEST(RtfWriterTest, TextTheRunsDoNotCoverIsStillWritten) {
  struct Case {
    const char* what;
    std::string runs;
    std::string body;
  };
  // Text past the last run keeps the colours in force. A run of 200 takes in all the text, so the
  // run after it still writes its colours but has no characters to go with them. The trailing 5
  // lacks its attribute byte and is dropped.
  const Case cases[] = {
      {"runs end early", Runs({2, 0x1F}), "\\cb1 \\cf15 abcd\\\n"},
      {"a run longer than the text", Runs({200, 0x1F, 3, 0x70, 0}), "\\cb1 \\cf15 abcd\\\n\\cb7 \\cf0 "},
      {"a length without its attribute", Runs({2, 0x1F, 0, 5}), "\\cb1 \\cf15 abcd\\\n"},
  };
  for (const Case& c : cases) {
    const WrittenDocument written = WriteDocument("ab\rcd\r\n", c.runs);
    EXPECT_EQ(written.bytes.substr(560), c.body + "\\par }}") << c.what;
  }
}

TEST(RtfWriterTest, ADestinationTooSmallGetsWhatFitsAndBufferTooSmall) {
  const WrittenDocument whole = WriteDocument("some text\r\n", Runs({9, 0x70, 0}));
  ASSERT_EQ(whole.status, 0u);
  // No room at all, a cut inside the header, a cut exactly at its end, and one byte short of the
  // whole.
  for (std::uint32_t capacity : {0u, 100u, 560u, static_cast<std::uint32_t>(whole.bytes.size() - 1)}) {
    const WrittenDocument cut = WriteDocument("some text\r\n", Runs({9, 0x70, 0}), true, capacity);
    EXPECT_EQ(cut.status, MakeVimStatus(status::kBufferTooSmall)) << capacity;
    EXPECT_EQ(cut.bytes, whole.bytes.substr(0, capacity));
  }
  // A destination of exactly the document's size is enough: no terminating zero is added or
  // counted.
  const WrittenDocument exact = WriteDocument("some text\r\n", Runs({9, 0x70, 0}), true,
                                              static_cast<std::uint32_t>(whole.bytes.size()));
  EXPECT_EQ(exact.status, 0u);
  EXPECT_EQ(exact.bytes, whole.bytes);
}

TEST(RtfWriterTest, AFileDestinationGetsTheDocumentInBlocks) {
  po::test::TempDir dir;
  std::string text;
  std::string runs;
  for (int i = 0; i < 40; ++i) {
    const std::string line = "line number " + std::to_string(i);
    text += line + "\r\n";
    // The attributes go from 0x10 to 0x17, so neighbouring lines differ in \cf and each of them
    // writes its colours anew.
    runs += Runs({static_cast<int>(line.size()), 0x10 + i % 8, 0});
  }
  const WrittenDocument in_memory = WriteDocument(text, runs);
  ASSERT_EQ(in_memory.status, 0u);
  // Makes sure the document is longer than three blocks of 512 bytes; a shorter one would leave
  // the step from block to block untried.
  ASSERT_GT(in_memory.bytes.size(), 3 * 512u);
  const std::string path = dir.File("out.rtf");
  VimBufferDesc desc{};
  desc.file_name = path.c_str();
  {
    // The sink lives in a block of its own, so that it is destroyed before the file is read back.
    ItemSink sink(nullptr, desc, 0xFFFFFFFFu, true);
    StringInput text_input(text);
    StringInput run_input(runs);
    EXPECT_EQ(WriteRtfDocument(sink, &text_input, static_cast<std::uint32_t>(text.size()), &run_input,
                               static_cast<std::uint32_t>(runs.size())),
              0u);
  }
  EXPECT_EQ(dir.ReadFile("out.rtf"), in_memory.bytes);
}

TEST(RtfWriterTest, AsciiDocumentsReadByAPlainRtfReaderGiveTheText) {
  const std::string texts[] = {
      "Dear Ann,\r\n\r\nthe {draft} is in C:\\MAIL\\DRAFTS.\r\n\tIndented\ttwice.\r\n",
      "",
      "one line without its end",
      "braces }{ and a lone \\ at the end\\\r\n",
  };
  for (const std::string& text : texts) {
    std::string expected;
    for (char c : text) {
      // The writer drops CR and ends a line at LF, so the plain reader gives back one newline for
      // each CR LF.
      if (c != '\r') expected += c;
    }
    expected += '\n';  // the closing \par
    EXPECT_EQ(PlainRtfText(WriteDocument(text, "", false).bytes), expected) << text;
    // With a run per line of the text.
    std::string runs;
    std::size_t start = 0;
    // Each CR LF closes a line with a zero. An empty line gets no pair, since a length of 0 would
    // itself count as a line end and put the runs one line ahead of the text. "Dear Ann,", the
    // empty line after it and their ends give 9, 0x1E, 0, 0.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      if (end > start) runs += Runs({static_cast<int>(end - start), 0x1E});
      runs += '\0';
    }
    // A text without a final CR LF still has characters after the last line end, and they need a
    // run too.
    if (start < text.size()) runs += Runs({static_cast<int>(text.size() - start), 0x70, 0});
    EXPECT_EQ(PlainRtfText(WriteDocument(text, runs).bytes), expected) << text;
  }
}

}  // namespace
}  // namespace po::vim::test
