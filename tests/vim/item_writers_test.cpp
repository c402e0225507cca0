// The item writers: text cut into lines, word-wrapped text, fax and file
// items, the size and count limits, and failures that must leave the
// draft as it was.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/vim/draft_fixture.h"
// After the fixtures: it opens po::vim::test, which would hide po::test
// from the fixtures' own headers.
#include "tests/vim/applesingle/apple_single_files.h"
#include "vim/item_writers.h"
#include "vim/message_attributes.h"

namespace po::vim {
namespace {

// The item class decides which other argument counts. With kByType the type name picks the writer
// and the tests pass form 0; with kFromFile the form picks it and the type name is null.
constexpr std::uint32_t kByType = 62;
constexpr std::uint32_t kFromFile = 6;
constexpr std::uint32_t kFileForm = 55;
constexpr std::uint32_t kMacintoshForm = 5;
constexpr int kRead = 1;
constexpr AttributeCode kItemType = 0x20000007;
constexpr AttributeCode kItemSize = 0x40000011;

// The descriptor borrows the string's bytes, so the string must outlive the call and must not be
// resized in between. The parameter is a non-const reference because the buffer field is a
// writable pointer, which also rules out passing a temporary.
VimBufferDesc Memory(std::string& bytes) {
  VimBufferDesc desc{};
  desc.size = static_cast<std::uint32_t>(bytes.size());
  desc.buffer = bytes.data();
  return desc;
}

// Only the name is set; the buffer stays null and the size 0, which marks the input as a file. The
// name is borrowed, so a std::string behind it has to live until the call is over.
VimBufferDesc FileNamed(const char* name) {
  VimBufferDesc desc{};
  desc.file_name = name;
  return desc;
}

// Binary mode keeps CR, LF and control bytes as given. The temporary stream closes at the end of
// the statement, so the file is complete before a writer opens it.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Gives each test a fresh draft, writes through the VIM call and checks the result in the engine's
// own item list, so that a wrong item cannot be hidden by the VIM reading calls.
class ItemWriterTest : public DraftTest {
 protected:
  ItemWriterTest() : draft_(NewDraft(UserSession())) {}

  // Returns the status unchecked, since some tests expect a refusal. The descriptor lives only for
  // the call, while the text stays the caller's.
  VimStatus Text(std::string& bytes, const char* type = "VIM_TEXT", const char* title = "Note") {
    const VimBufferDesc desc = Memory(bytes);
    return VIMSetMessageItem(draft_, kByType, type, 0, title, &desc);
  }

  EngineObject* items() { return DraftOf(draft_)->Items(); }
  std::uint32_t ItemCount() { return CountEntries(items()); }

  // The stream of `code` of item `n` (from 1), as the engine reads it.
  std::string Stream(std::uint32_t n, std::int32_t code) {
    // The engine counts entries from 0, hence n - 1. The call also moves the list's current entry,
    // and OpenItemStream works on that entry, so the order of these two calls matters.
    EXPECT_NE(PositionAtIndex(items(), n - 1), 0u);
    ItemStream* stream = OpenItemStream(items(), code, kRead);
    EXPECT_NE(stream, nullptr);
    std::string bytes;
    char piece[512];
    // Reads until a piece comes back with 0 bytes. Appending with the length, not as a C string,
    // keeps zero bytes: a stream of 600 bytes arrives as 512 and then 88.
    for (std::uint32_t got; (got = ReadItemStream(stream, piece, sizeof piece)) > 0;) bytes.append(piece, got);
    CloseItemStream(stream);
    return bytes;
  }

  // Moves the list's current entry to item `n`, as Stream does. The buffer starts zeroed, so a
  // title that is not delivered comes back as an empty string.
  std::string Title(std::uint32_t n) {
    PositionAtIndex(items(), n - 1);
    char title[128] = {};
    GetAttribute(items(), message_attr::kTitle, title, sizeof title);
    return title;
  }

  VimHandle draft_;
};

TEST_F(ItemWriterTest, TextIsStoredInLinesEndedByCrLf) {
  std::string line(200, 'a');
  EXPECT_EQ(Text(line), 0u);
  // Without a blank or line end in the text the cut falls after every 81 characters: 200 = 81 + 81
  // + 38. The last line gets its CR LF too, although the input has none.
  EXPECT_EQ(Stream(1, 2), std::string(81, 'a') + "\r\n" + std::string(81, 'a') + "\r\n" + std::string(38, 'a') + "\r\n");
  EXPECT_EQ(Title(1), "Note");

  // Lines end at CR LF, CR or LF; no title is "Text Item".
  std::string lines = "one\r\ntwo\rthree\nfour";
  const VimBufferDesc desc = Memory(lines);
  // The type name is matched without regard to case.
  EXPECT_EQ(VIMSetMessageItem(draft_, kByType, "vim_text", 0, nullptr, &desc), 0u);
  EXPECT_EQ(Stream(2, 2), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(Title(2), "Text Item");

  // From a file, the same.
  WriteFile("lines.txt", lines);
  const VimBufferDesc file = FileNamed("lines.txt");
  EXPECT_EQ(VIMSetMessageItem(draft_, kByType, "VIM_TEXT", 0, "From a file", &file), 0u);
  EXPECT_EQ(Stream(3, 2), "one\r\ntwo\r\nthree\r\nfour\r\n");

  // Long lines are wrapped before their last blank.
  std::string words;
  // Ten words of 6 characters with their blank and ten of 7 make 130, more than one line holds.
  // The words up to "word12" take 80 characters and the blank after them is at offset 80, so the
  // longest line that ends before a blank has 80.
  for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i) + " ";
  EXPECT_EQ(Text(words, "VIM_UNWRAPPED_TEXT"), 0u);
  const std::string wrapped = Stream(4, 2);
  const std::string first_line = wrapped.substr(0, wrapped.find("\r\n"));
  EXPECT_EQ(first_line, words.substr(0, first_line.size()));
  EXPECT_LE(first_line.size(), 81u);
  // The blank at the break is looked up in the source text, because the stored line stops just
  // before it.
  EXPECT_EQ(words[first_line.size()], ' ');
  EXPECT_EQ(first_line.back(), words[first_line.size() - 1]);
  EXPECT_NE(first_line.back(), ' ');
}

TEST_F(ItemWriterTest, TheTextRecordFollowsTheText) {
  const TextAttributeRecord record{TextAttributeRecord::kPlainText, 3, 200};
  // The class byte 0x17 sits at offset 12, behind twelve zeros. The 3 follows in two bytes and the
  // 200 in four, low byte first, which makes 19 bytes.
  const std::array<std::uint8_t, 19> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x17, 3, 0, 200, 0, 0, 0};
  EXPECT_EQ(EncodeTextAttributeRecord(record), expected);

  // The engine keeps its class and line count as the class words of the
  // text's streams.
  std::string line(200, 'a');
  EXPECT_EQ(Text(line), 0u);
  // GetAttribute reads the current entry, so the list has to stand on the item first.
  PositionAtIndex(items(), 0);
  TextItemTransfer stored;
  EXPECT_EQ(GetAttribute(items(), 9, &stored, sizeof stored), err::kOk);
  EXPECT_EQ(stored.attribute_class, 0x17);
  // Three lines, because 200 characters are cut into 81, 81 and 38.
  EXPECT_EQ(stored.body_class, 3);
}

TEST_F(ItemWriterTest, SizeAndCountLimits) {
  // The limit itself is still accepted and one byte more is refused. It is measured on the bytes
  // given: the line ends added while storing do not count against it.
  std::string largest(kLargestTextItem, 'x');
  EXPECT_EQ(Text(largest), 0u);
  std::string too_large(kLargestTextItem + 1, 'x');
  EXPECT_EQ(Text(too_large), St(1));
  // The same text from a file meets the same limit, so the source of the bytes makes no
  // difference.
  WriteFile("large.txt", too_large);
  const VimBufferDesc file = FileNamed("large.txt");
  EXPECT_EQ(VIMSetMessageItem(draft_, kByType, "VIM_TEXT", 0, "Large", &file), St(1));
  EXPECT_EQ(ItemCount(), 1u);

  std::string small = "x";
  // Starts at 2 because the largest text is already item 1. The nineteen added here fill the draft
  // to its 20 items, and the next one is refused whatever its size.
  for (int i = 2; i <= 20; ++i) EXPECT_EQ(Text(small), 0u) << i;
  EXPECT_EQ(ItemCount(), 20u);
  EXPECT_EQ(Text(small), St(1));
  EXPECT_EQ(ItemCount(), 20u);
}

TEST_F(ItemWriterTest, FaxAndFileItemsFromFiles) {
  std::string image;
  // As 7 and 256 have no common factor, the low byte of i * 7 runs through all 256 values in every
  // 256 steps, so the image holds zeros, line ends and 0x1A as well.
  for (int i = 0; i < 1500; ++i) image.push_back(static_cast<char>(i * 7));
  WriteFile("page.fax", image);
  const VimBufferDesc fax = FileNamed("page.fax");
  EXPECT_EQ(VIMSetMessageItem(draft_, kByType, "VIM_FAX", 0, nullptr, &fax), 0u);
  // A fax without a title takes its file name, where a text item without one gets a fixed title.
  EXPECT_EQ(Title(1), "page.fax");
  // The fax stream holds the file's bytes.
  PositionAtIndex(items(), 0);
  std::uint16_t type = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(GetAttribute(items(), kItemType, &type, sizeof type), err::kOk);
  EXPECT_EQ(GetAttribute(items(), kItemSize, &size, sizeof size), err::kOk);
  EXPECT_EQ(type, 4);
  // The size attribute equals the file's length, with nothing added for a header or for line ends.
  EXPECT_EQ(size, image.size());

  const std::string table = "a,b\r\n1,2\r\n\x1A\x00\xFF";
  WriteFile("TABLE.CSV", table);
  const VimBufferDesc file = FileNamed("TABLE.CSV");
  EXPECT_EQ(VIMSetMessageItem(draft_, kFromFile, nullptr, kFileForm, "Table", &file), 0u);
  EXPECT_EQ(VIMSetMessageItem(draft_, kFromFile, nullptr, kFileForm, nullptr, &file), 0u);
  EXPECT_EQ(Title(2), "Table");
  EXPECT_EQ(Title(3), "TABLE.CSV");
  // Stream 8 holds the file's bytes as they are, not cut into lines. Comparing inside EXPECT_TRUE
  // keeps raw bytes out of a failure message.
  EXPECT_TRUE(Stream(2, 8) == table);
}

// A rich-text document becomes a text item of the rich-text class: its
// lines of text, their runs, and the line count as the body's class word.
TEST_F(ItemWriterTest, RichTextBecomesATextItemWithItsRuns) {
  // One blank after a control word ends that word and is not text. Of the two blanks after \b0 the
  // second is therefore kept, and the text reads "Plain bold again".
  std::string document = "{\\rtf1\\ansi {\\colortbl;\\red0\\green0\\blue0;}\\cb1 Plain \\b bold\\b0  again\\par }";
  EXPECT_EQ(Text(document, "VIM_RTF", "Styled"), 0u);
  ASSERT_EQ(ItemCount(), 1u);
  EXPECT_EQ(Title(1), "Styled");
  const std::string text = Stream(1, 2);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Plain bold again");
  const std::string runs = Stream(1, 1);
  // A run takes two bytes, its length first, and a zero length ends the runs of a line. Two runs
  // and the zero make 5 bytes.
  ASSERT_GE(runs.size(), 5u) << "at least two runs and the zero";
  // The runs of the first line add up to its text.
  std::size_t covered = 0;
  std::size_t at = 0;
  // Steps over the pairs and adds up their lengths until the zero. Runs that change where bold
  // starts and stops would be 6, 4 and 6, in all the 16 characters of the line. The cast keeps a
  // length over 127 from turning negative.
  for (; at + 1 < runs.size() && runs[at] != 0; at += 2) covered += static_cast<unsigned char>(runs[at]);
  EXPECT_EQ(covered, std::string("Plain bold again").size());
  PositionAtIndex(items(), 0);
  TextItemTransfer stored;
  EXPECT_EQ(GetAttribute(items(), 9, &stored, sizeof stored), err::kOk);
  EXPECT_EQ(stored.attribute_class, TextAttributeRecord::kRichText);
  EXPECT_GE(stored.body_class, 1);

  // Over the largest text item: refused, no item left.
  std::string large = "{\\rtf1\\ansi \\cb1 ";
  // 2,100 pieces of ten characters make 21,000 characters of text.
  for (int i = 0; i < 2100; ++i) large += "ten chars ";
  large += "}";
  EXPECT_EQ(Text(large, "VIM_RTF"), St(1));
  // The one item left is "Styled" from above.
  EXPECT_EQ(ItemCount(), 1u);
}

// A Macintosh file given as an AppleSingle file becomes a file item whose
// data fork is its stream 8.
TEST_F(ItemWriterTest, AMacintoshFileBringsItsDataFork) {
  const std::string fork = "data fork bytes\r\n\x00\x01\xFF";
  // In the AppleSingle format entry 1 is the data fork and entry 9 the Finder information of 32
  // bytes. Only the fork is expected in stream 8.
  test::FileEntry data{1, fork};
  test::FileEntry finder{9, std::string(32, '\0')};
  WriteFile("REPORT.AS", test::AppleSingleFileOf({data, finder}));
  const VimBufferDesc file = FileNamed("REPORT.AS");
  EXPECT_EQ(VIMSetMessageItem(draft_, kFromFile, nullptr, kMacintoshForm, "Report", &file), 0u);
  ASSERT_EQ(ItemCount(), 1u);
  EXPECT_EQ(Title(1), "Report");
  EXPECT_TRUE(Stream(1, 8) == fork);

  // An AppleSingle header takes 26 bytes and each entry descriptor 12, so a file with one entry
  // needs 38 before its data. Cutting at 30 ends it inside the descriptor.
  WriteFile("BROKEN.AS", test::AppleSingleFileOf({data}).substr(0, 30));
  const VimBufferDesc broken = FileNamed("BROKEN.AS");
  // Only a failure is asked for, not a certain status; what matters is that no half-made item
  // stays behind.
  EXPECT_NE(VIMSetMessageItem(draft_, kFromFile, nullptr, kMacintoshForm, "Broken", &broken), 0u);
  EXPECT_EQ(ItemCount(), 1u);
}

TEST_F(ItemWriterTest, BadInputChangesNothing) {
  WriteFile("text.txt", "text\r\n");
  std::string bytes = "text";
  const VimBufferDesc memory = Memory(bytes);
  const VimBufferDesc neither{};
  const VimBufferDesc missing = FileNamed("missing.txt");
  // 75 + 4 = 79 characters, one over the limit. The string is a named variable because the
  // descriptor keeps a pointer into it.
  const std::string long_name = std::string(75, 'n') + ".txt";
  const VimBufferDesc too_long = FileNamed(long_name.c_str());
  VimBufferDesc empty = memory;
  // A valid buffer with size 0, which is refused just like a descriptor without any buffer.
  empty.size = 0;
  struct ItemCase {
    const char* what;
    std::uint32_t item_class;
    const char* type;
    std::uint32_t form;
    const VimBufferDesc* desc;
    VimStatus status;
  };
  // The statuses also show the order of the checks. An over-long name and form 7 give St(5)
  // although no such file exists, so both are looked at before the file is opened. In the rows
  // with 0x10000 the low word alone would be valid, so the whole 32-bit value is compared.
  const ItemCase cases[] = {
      {"no descriptor", kByType, "VIM_TEXT", 0, nullptr, St(5)},
      {"no type", kByType, nullptr, 0, &memory, St(5)},
      {"an unknown type", kByType, "VIM_SOUND", 0, &memory, St(25)},
      {"neither buffer nor file", kByType, "VIM_TEXT", 0, &neither, St(5)},
      {"empty memory", kByType, "VIM_TEXT", 0, &empty, St(5)},
      {"a missing file", kByType, "VIM_TEXT", 0, &missing, St(22)},
      {"a missing fax file", kByType, "VIM_FAX", 0, &missing, St(22)},
      {"a file name over 78", kByType, "VIM_TEXT", 0, &too_long, St(5)},
      {"a file item from memory", kFromFile, nullptr, kFileForm, &memory, St(5)},
      {"a missing file item", kFromFile, nullptr, kFileForm, &missing, St(22)},
      {"a file item name over 78", kFromFile, nullptr, kFileForm, &too_long, St(5)},
      {"another file form", kFromFile, nullptr, 7, &missing, St(5)},
      {"a form with a high word", kFromFile, nullptr, 0x10000 | kFileForm, &missing, St(5)},
      {"class 4", 4, "VIM_TEXT", 0, &memory, St(16)},
      {"an unknown class", 63, "VIM_TEXT", 0, &memory, St(12)},
      {"a class with a high word", 0x10000 | kByType, "VIM_TEXT", 0, &memory, St(12)},
      {"rich text without its header", kByType, "VIM_RTF", 0, &memory, St(1)},
      {"a missing Macintosh file", kFromFile, nullptr, kMacintoshForm, &missing, St(22)},
  };
  for (const ItemCase& c : cases) {
    // All cases share one draft, so an item left behind by any of them shows in the count after
    // the loop.
    EXPECT_EQ(VIMSetMessageItem(draft_, c.item_class, c.type, c.form, "T", c.desc), c.status) << c.what;
  }
  EXPECT_EQ(VIMSetMessageItem(VIM_NO_HANDLE, kByType, "VIM_TEXT", 0, "T", &memory), St(5));
  EXPECT_EQ(ItemCount(), 0u);
  EXPECT_EQ(bytes, "text");
}

TEST_F(ItemWriterTest, AWriteFailingHalfWayLeavesNoItem) {
  std::string first = "first";
  EXPECT_EQ(Text(first), 0u);
  std::string text(5000, 't');
  // Armed after the first item is stored and cleared before the checks, so the fault can only hit
  // the second text and the streams read back later are not disturbed.
  fixture_.env().FailNth(FaultOp::kWrite, 3, kDosWriteFault, 100);
  const VimStatus result = Text(text);
  fixture_.env().ClearFaults();
  // The text stream took part of the lines, then a write came out short.
  EXPECT_EQ(result, St(24));
  EXPECT_EQ(ItemCount(), 1u);
  EXPECT_EQ(Title(1), "Note");
  // The draft is as before: the same text goes in now.
  EXPECT_EQ(Text(text), 0u);
  EXPECT_EQ(ItemCount(), 2u);
  // 61 full lines of 81 hold 4,941 characters and a last one holds the other 59. These 62 lines
  // add 2 bytes each: 5,124 in all.
  EXPECT_EQ(Stream(2, 2).size(), 5000u + 2 * 62);
}

}  // namespace
}  // namespace po::vim
