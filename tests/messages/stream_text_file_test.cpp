// Text and file items moved to and from DOS files: the stored-text
// conversion, the end-of-text mark on import, class words, free space and
// failed writes, and round trips through the flat item-list codes.

#include <gtest/gtest.h>

#include <string>

#include "messages/streams/stored_text.h"
#include "messages/streams/text_file.h"
#include "messages/streams/text_item.h"
#include "tests/messages/stream_fixture.h"

namespace po::test {
namespace {

// Builds one stored record: a two-byte length with the high byte first, then klass, type and data.
// The length counts its own four header bytes, so TextRecord("\xC1") gives 00 05 E8 07 C1.
std::string Record(std::uint8_t klass, std::uint8_t type, const std::string& data) {
  const std::size_t length = data.size() + 4;
  return std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF), static_cast<char>(klass),
                     static_cast<char>(type)} +
         data;
}
std::string TextRecord(const std::string& data) { return Record(0xE8, 0x07, data); }
// With no data this is 00 04 E1 06. The conversion stops here and fails if it never arrives.
const std::string kEnd = Record(0xE1, 0x06, "");
// The explicit length is needed because the literal starts with a zero byte and would otherwise
// give an empty string. A file item is converted on export only when its bytes start with this
// mark.
const std::string kMagic("\x00\x05\xE1\x03\x00", 5);

// The conversion of the records after the mark, or "<failed>".
std::string Convert(const std::string& records) {
  std::size_t at = 0;
  std::string out;
  const bool ok = ConvertStoredText(
      [&](std::uint8_t* b) {
        // Returning false tells the conversion that the input has run out, which is how a missing
        // end record comes to "<failed>".
        if (at >= records.size()) return false;
        *b = static_cast<std::uint8_t>(records[at++]);
        return true;
      },
      [&](std::uint8_t b) {
        out.push_back(static_cast<char>(b));
        return true;
      });
  return ok ? out : "<failed>";
}

// The cases hold records alone, without the mark. In a control sequence the second byte after 0x2B
// is a count that includes itself: 2B D1 03 99 98 skips two bytes after the count, and a count of
// 1 skips none. A count of 0, or one that runs past the record, fails the whole conversion.
TEST(StoredTextTest, Conversions) {
  struct Case {
    const char* what;
    std::string records;
    std::string dos;
  };
  // TextRecord("\xC1\xC2") announces 6 bytes and substr(0, 5) leaves 5, so the last data byte is
  // missing. A literal with a zero byte inside needs its length given, or it would end there.
  const Case cases[] = {
      {"letters and digits", TextRecord("\xC8\x85\x93\x93\x96\x40\xF1\xF2") + kEnd, "Hello 12"},
      {"line ends and tabs", TextRecord("\xC1\x15\xC2\x06\xC3\x0D\xC4\x33\x05\x39") + kEnd, "A\r\nB\r\nC\r\nD\r\n\t\t"},
      {"a form feed", TextRecord("\x0C") + kEnd, "\x0C\r\n"},
      {"0x3A 0x0C gives one form feed", TextRecord("\x3A\x0C\xC1") + kEnd, "\x0C\r\nA"},
      {"0x3A alone", TextRecord("\x3A\xC1") + kEnd, "\x0C\r\nA"},
      {"other controls dropped", TextRecord(std::string("\x01\x02\x3F\xC1", 4)) + kEnd, "A"},
      {"a control sequence skipped", TextRecord("\xC1\x2B\xD1\x03\x99\x98\xC2") + kEnd, "AB"},
      {"a control sequence of count 1", TextRecord("\x2B\x01\x01\xC3") + kEnd, "C"},
      {"an unknown record skipped whole", Record(0xE8, 0x08, "\xC1\xC2") + TextRecord("\xC3") + kEnd, "C"},
      {"unlisted characters", TextRecord("\x42\xFA\x9A") + kEnd, "..\xCD"},
      {"text after the end record ignored", TextRecord("\xC1") + kEnd + TextRecord("\xC2"), "A"},
      {"no end record", TextRecord("\xC1"), "<failed>"},
      {"a record cut short", TextRecord("\xC1\xC2").substr(0, 5), "<failed>"},
      {"a length below 4", std::string("\x00\x03\xE8\x07", 4) + kEnd, "<failed>"},
      {"a control sequence of count 0", TextRecord(std::string("\x2B\x01\x00\xC1", 4)) + kEnd, "<failed>"},
      {"a control sequence past its record", TextRecord("\x2B\x01\x09\xC1") + kEnd, "<failed>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.records), c.dos) << c.what;
}

// Several stored codes can share one DOS character (0x50 and 0x9D both give 0x26, 0x5F and 0xBE
// both give 0x5E), so the table cannot be turned round to recover the stored bytes.
TEST(StoredTextTest, CharacterTableSamples) {
  const std::pair<int, int> samples[] = {{0x40, 0x20}, {0x41, 0x20}, {0x4A, 0x5B}, {0x50, 0x26}, {0x5F, 0x5E},
                                         {0x6F, 0x3F}, {0x7C, 0x40}, {0x89, 0x69}, {0x91, 0x6A}, {0x9D, 0x26},
                                         {0xA1, 0x7E}, {0xA9, 0x7A}, {0xBE, 0x5E}, {0xC0, 0x7B}, {0xD0, 0x7D},
                                         {0xD9, 0x52}, {0xE0, 0x5C}, {0xE9, 0x5A}, {0xF9, 0x39}, {0xFF, 0x2E}};
  for (auto [stored, dos] : samples) EXPECT_EQ(StoredTextCharacter(static_cast<std::uint8_t>(stored)), dos) << stored;
}

class TextFileTest : public StreamTest {
 protected:
  // GetAttribute takes the file name in the caller's buffer, so the path is a local, writable copy
  // and the size counts its terminating zero.
  EngineError Export(AttributeCode code, const std::string& name) {
    std::string path = Path(name);
    return GetAttribute(items_.get(), code, path.data(), path.size() + 1);
  }
  EngineError Import(AttributeCode code, const std::string& name) {
    const std::string path = Path(name);
    return SetAttribute(items_.get(), code, path.c_str());
  }
};

// The 0x15 in the data is the line end: C8 89 15 E3 becomes "Hi\r\nT".
TEST_F(TextFileTest, FileItemExportsStoredTextConvertedWithMode8AndAsStoredWithMode10) {
  const std::string stored = kMagic + TextRecord("\xC8\x89\x15\xE3\x88\x85\x99\x85") + kEnd;
  AddItemWith("Notes", {{0, 3, 0, stored}});
  ASSERT_EQ(Export(8, "converted.txt"), err::kOk);
  EXPECT_EQ(ReadFile(Path("converted.txt")), "Hi\r\nThere");
  ASSERT_EQ(Export(10, "stored.bin"), err::kOk);
  EXPECT_EQ(ReadFile(Path("stored.bin")), stored);
  ASSERT_EQ(Export(9, "plain.bin"), err::kOk);
  EXPECT_EQ(ReadFile(Path("plain.bin")), "Hi\r\nThere") << "0:9 exports a file item as 0:8 does";
}

TEST_F(TextFileTest, FileItemWithoutTheMarkExportsItsBytes) {
  const std::string data = Pattern(1500, 4);
  AddItemWith("Data", {{0, 3, 0, data}});
  ASSERT_EQ(Export(8, "data.bin"), err::kOk);
  EXPECT_EQ(ReadFile(Path("data.bin")), data);
}

TEST_F(TextFileTest, DamagedStoredTextFailsTheExport) {
  // The mark is whole, so conversion starts; the record after it announces 6 bytes but holds 5.
  AddItemWith("Notes", {{0, 3, 0, kMagic + TextRecord("\xC1\xC2").substr(0, 5)}});
  EXPECT_EQ(Export(8, "cut.txt"), err::kFailure);
}

TEST_F(TextFileTest, ImportStopsAtTheEndOfTextMark) {
  ASSERT_EQ(AddNamedEntry(items_.get(), "Letter"), err::kOk);
  const std::string text = Pattern(700, 5) + "end";
  std::string clean = text;
  for (char& c : clean) {
    // A 0x1A inside the pattern would end the import early. With those replaced, the only mark is
    // the one added below, at offset 703.
    if (c == '\x1A') c = 'x';
  }
  WriteFile(Path("letter.txt"), clean + "\x1A" + std::string(600, 'Z'));
  ASSERT_EQ(Import(2, "letter.txt"), err::kOk);
  // Importing text into a bare entry creates two streams, one with class word 23 ahead of the body
  // with class word 1. The free space test below builds the same pair by hand.
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{1, 23}, {0, 1}}));
  EXPECT_EQ(StoredBytes(2), clean) << "nothing after the mark is stored";
  ASSERT_EQ(Export(8, "back.txt"), err::kOk);
  EXPECT_EQ(ReadFile(Path("back.txt")), clean);
}

// Import code 2 reads text and ends at 0x1A, so its input has those bytes replaced. Code 8 makes a
// file item, type 3, and takes the pattern untouched.
TEST_F(TextFileTest, TextAndFileRoundTrips) {
  const std::string text = Pattern(5000, 6);
  std::string clean = text;
  for (char& c : clean) {
    if (c == '\x1A') c = ' ';
  }
  WriteFile(Path("in.txt"), clean);
  ASSERT_EQ(AddNamedEntry(items_.get(), "Letter"), err::kOk);
  ASSERT_EQ(Import(2, "in.txt"), err::kOk);
  ASSERT_EQ(Export(8, "out.txt"), err::kOk);
  EXPECT_EQ(ReadFile(Path("out.txt")), clean);

  WriteFile(Path("in.bin"), text);
  ASSERT_EQ(AddNamedEntry(items_.get(), "Attachment"), err::kOk);
  ASSERT_EQ(Import(8, "in.bin"), err::kOk) << "a file keeps its 0x1A bytes";
  std::uint16_t type = 0;
  ASSERT_EQ(GetAttribute(items_.get(), kAttrItemType, &type, sizeof type), err::kOk);
  EXPECT_EQ(type, 3);
  ASSERT_EQ(Export(8, "out.bin"), err::kOk);
  EXPECT_EQ(ReadFile(Path("out.bin")), text);
  std::uint32_t length = 0;
  ASSERT_EQ(GetAttribute(items_.get(), 0x100, &length, sizeof length), err::kOk);
  EXPECT_EQ(length, text.size());
  ASSERT_EQ(GetAttribute(items_.get(), 0x200, &length, sizeof length), err::kOk);
  EXPECT_EQ(length, 0u) << "a file item has no attribute stream";
}

// Mode 0x20 moves the class word of the body, the 7 given as the third number to AddItemWith. Mode
// 0x40 asks for that of a stream this item lacks and gives kNoContent, while a mode that does not
// fit the call gives kFailure.
TEST_F(TextFileTest, ClassWordsOfTheTwoStreams) {
  AddItemWith("Letter", {{0, 1, 7, "body"}});
  TextItem item(items_.get());
  TextFile file(&item);
  std::uint16_t word = 0xBEEF;
  EXPECT_EQ(file.Read(0x40, 0, &word), err::kNoContent);
  EXPECT_EQ(word, 0xBEEF) << "the buffer is left alone";
  EXPECT_EQ(file.Read(0x20, 0, &word), 0);
  EXPECT_EQ(word, 7);
  word = 9;
  EXPECT_EQ(file.Write(0x20, 0, &word), 0);
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{0, 9}}));
  EXPECT_EQ(file.Write(0x40, 0, &word), err::kNoContent);
  EXPECT_EQ(file.Read(5, 0, &word), err::kFailure);
  EXPECT_EQ(file.Write(10, 0, "x"), err::kFailure) << "mode 10 only exports";
}

// Both transfers are one byte short: 2000 bytes against 1999 free. An export that truncated its
// target before looking at the room would lose "old content".
TEST_F(TextFileTest, TooLittleRoomLeavesAnExistingFileAndTheItemAlone) {
  AddItemWith("Letter", {{1, 1, 23, ""}, {0, 1, 1, Pattern(2000, 1)}});
  WriteFile(Path("kept.txt"), "old content");
  faults_.SetDiskFree(1999);
  EXPECT_EQ(Export(8, "kept.txt"), err::kNoDiskSpace);
  EXPECT_EQ(ReadFile(Path("kept.txt")), "old content");
  WriteFile(Path("big.txt"), std::string(2000, 'b'));
  EXPECT_EQ(Import(2, "big.txt"), err::kNoDiskSpace);
  EXPECT_EQ(StoredBytes(2), Pattern(2000, 1)) << "nothing imported";
  faults_.SetDiskFree(std::uint64_t{1} << 32);
  EXPECT_EQ(Export(8, "kept.txt"), err::kOk);
  EXPECT_EQ(ReadFile(Path("kept.txt")), Pattern(2000, 1));
}

TEST_F(TextFileTest, AFailedWriteIsAnError) {
  ASSERT_EQ(AddNamedEntry(items_.get(), "Letter"), err::kOk);
  WriteFile(Path("in.txt"), std::string(1500, 'a'));
  // The 1500 bytes must take at least two writes for this fault to hit, so part of the import has
  // gone out by then. The answer is kFailure; kNoDiskSpace belongs to the free space check.
  faults_.FailNth(FaultOp::kWrite, 2, 39);  // the second unit meets a full disk
  EXPECT_EQ(Import(2, "in.txt"), err::kFailure);
  faults_.ClearFaults();
  AddItemWith("Other", {{0, 1, 1, std::string(1500, 'c')}});
  faults_.FailNth(FaultOp::kWrite, 1, 39);
  EXPECT_EQ(Export(8, "out.txt"), err::kFailure);
}

TEST_F(TextFileTest, MissingStreamsAndFiles) {
  ASSERT_EQ(AddNamedEntry(items_.get(), "Bare"), err::kOk);
  TextItem item(items_.get());
  TextFile file(&item);
  EXPECT_EQ(file.ExportToFile(2, Path("none.txt")), err::kNoContent);
  EXPECT_EQ(file.ImportFile(2, Path("does-not-exist.txt")), err::kFailure);
  // Preset so that a written 0 can be told from a buffer left alone. The length of a missing
  // stream is kOk with 0, where its class word is kNoContent.
  std::uint32_t length = 77;
  ASSERT_EQ(GetAttribute(items_.get(), 0x100, &length, sizeof length), err::kOk);
  EXPECT_EQ(length, 0u) << "no text body: length 0";
}

// One record moves several streams in a call: code 3 goes through the files its pointers name,
// code 9 fills memory areas of the given sizes.
TEST_F(TextFileTest, TextItemRecordMovesAllThreeStreams) {
  WriteFile(Path("body.txt"), "the body");
  WriteFile(Path("attributes.bin"), "attrs");
  ASSERT_EQ(AddNamedEntry(items_.get(), "Letter"), err::kOk);
  std::string body = Path("body.txt");
  std::string attributes = Path("attributes.bin");
  TextItemTransfer in;
  in.body = body.data();
  in.attributes = attributes.data();
  in.body_class = 0x0102;
  in.attribute_class = 0x33;
  ASSERT_EQ(SetAttribute(items_.get(), 3, &in), err::kOk);

  char body_area[64] = {};
  char attribute_area[64] = {};
  char raw_area[64] = {};
  TextItemTransfer out;
  out.body = body_area;
  out.attributes = attribute_area;
  out.raw = raw_area;
  out.body_size = out.attributes_size = out.raw_size = 64;
  ASSERT_EQ(GetAttribute(items_.get(), 9, &out, sizeof out), err::kOk);
  EXPECT_STREQ(body_area, "the body");
  EXPECT_STREQ(attribute_area, "attrs");
  EXPECT_EQ(out.raw, nullptr) << "a missing stream is set to null";
  EXPECT_EQ(out.body_class, 0x0102);
  EXPECT_EQ(out.attribute_class, 0x33);

  // "the body" has 8 characters and the area holds 4, so the call must fail.
  TextItemTransfer small;
  char tiny[4] = {};
  small.body = tiny;
  small.body_size = sizeof tiny;
  EXPECT_EQ(GetAttribute(items_.get(), 10, &small, sizeof small), err::kFailure) << "never past the area";

  // A 0x1A at each end shows that the raw stream is not read as text: a text import would stop at
  // the first byte.
  WriteFile(Path("raw.bin"), std::string("\x1A raw \x1A", 7));
  std::string raw = Path("raw.bin");
  TextItemTransfer raw_in;
  raw_in.raw = raw.data();
  raw_in.body_class = 0x0102;
  raw_in.attribute_class = 0x33;
  ASSERT_EQ(SetAttribute(items_.get(), 3, &raw_in), err::kOk);
  std::string raw_out = Path("raw.out");
  TextItemTransfer raw_back;
  raw_back.raw = raw_out.data();
  ASSERT_EQ(GetAttribute(items_.get(), 3, &raw_back, sizeof raw_back), err::kOk);
  EXPECT_EQ(ReadFile(raw_out), std::string("\x1A raw \x1A", 7)) << "raw content moves as it is, both ways";

  // The raw import set no body, and the body from the first import is still there.
  std::string body_out = Path("body.out");
  TextItemTransfer files;
  files.body = body_out.data();
  ASSERT_EQ(GetAttribute(items_.get(), 3, &files, sizeof files), err::kOk);
  EXPECT_EQ(ReadFile(body_out), "the body");
}

}  // namespace
}  // namespace po::test
