// The item stream opener and the buffered stream formats through the flat
// item-stream calls: the code table, the stored units of each format, the
// made-up image header, positioning, and the raw item stream's modes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "messages/items/item.h"
#include "messages/streams/item_buf.h"
#include "messages/streams/item_stream.h"
#include "messages/streams/text_item.h"
#include "tests/messages/pcx_images.h"
#include "tests/messages/stream_fixture.h"

namespace po::test {
namespace {

// Lets a unique_ptr close the stream. The pointer does not call this for null, so a refused open
// needs no care, but the result of the close is lost; WriteAll closes by hand for that reason.
struct StreamCloser {
  void operator()(ItemStream* s) const { CloseItemStream(s); }
};
using Stream = std::unique_ptr<ItemStream, StreamCloser>;

class StreamOpenerTest : public StreamTest {
 protected:
  Stream OpenStream(std::int32_t code, int mode) { return Stream(OpenItemStream(items_.get(), code, mode)); }
  std::string ReadAll(std::int32_t code, std::uint32_t piece = 100) {
    Stream s = OpenStream(code, 1);
    // The marker tells a refused open from a stream that opens and is empty.
    if (!s) return "<none>";
    std::string bytes;
    // The chunk is reused, so only the bytes just read are appended: with pieces of 50, a stream
    // of 182 bytes gives 50, 50, 50 and 32.
    std::string chunk(piece, '\0');
    while (const std::uint32_t got = ReadItemStream(s.get(), chunk.data(), piece)) bytes.append(chunk, 0, got);
    return bytes;
  }
  bool WriteAll(std::int32_t code, const std::string& bytes) {
    // A raw pointer, because the result of the close is part of the answer here.
    ItemStream* s = OpenItemStream(items_.get(), code, 2);
    if (s == nullptr) return false;
    const bool written = WriteItemStream(s, bytes.data(), static_cast<std::uint32_t>(bytes.size())) == bytes.size();
    // The close stands first so that it runs even after a short write; the other way round, the &&
    // would skip it and leave the stream open.
    return CloseItemStream(s) == err::kOk && written;
  }
  std::uint16_t ItemType() {
    std::uint16_t type = 0;
    // Zero stands for an attribute that could not be read.
    return GetAttribute(items_.get(), kAttrItemType, &type, sizeof type) == err::kOk ? type : 0;
  }
};

TEST_F(StreamOpenerTest, CodesThatDoNotFitTheItemAreRefused) {
  // Item 1 has the two streams of a text item and item 2 has none, so the table covers both a
  // wrong type and codes that do not open even on an empty item.
  AddItemWith("Letter", {{1, 1, 23, ""}, {0, 1, 1, "text"}});
  ASSERT_EQ(AddNamedEntry(items_.get(), "Empty"), err::kOk);
  struct Case {
    std::uint32_t item;
    std::int32_t code;
    int mode;
    bool opens;
  };
  // The last two rows are the counterpart: codes 2 and -1 do open on the text item, so the
  // refusals above them come from the code and not from the item.
  const Case cases[] = {
      {1, 4, 1, false},    {1, 0x10, 1, false}, {1, 8, 2, false}, {1, 3, 1, false}, {1, 0x30, 1, false},
      {2, 4, 2, false},    {2, 0x14, 2, false}, {2, 3, 2, false}, {1, 2, 1, true},  {1, -1, 2, true},
  };
  for (const Case& c : cases) {
    // OpenStream works on the current item of the list, so it has to be chosen first.
    items_->SetCurrent(c.item);
    Stream s = OpenStream(c.code, c.mode);
    EXPECT_EQ(s != nullptr, c.opens) << "item " << c.item << " code " << c.code << " mode " << c.mode;
  }
}

TEST_F(StreamOpenerTest, WritingTheBodyOfAnEmptyItemMakesItATextItem) {
  ASSERT_EQ(AddNamedEntry(items_.get(), "New"), err::kOk);
  // 1,300 bytes fill two units of 512 and part of a third, 276 bytes.
  const std::string text = Pattern(1300, 3);
  ASSERT_TRUE(WriteAll(2, text));
  EXPECT_EQ(ItemType(), item_type::kText);
  // Writing the body also made a stream with words 1 and 23 in front of it, so the body is the
  // second stream, read below as id 2.
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{1, 23}, {0, 1}}));
  EXPECT_EQ(StoredBytes(2), text) << "stored in 512-byte units through the transposition";
  // 77 does not divide 512, so some reads run across the edge between two stored units.
  EXPECT_EQ(ReadAll(2, 77), text);
  // A much shorter text shows that nothing of the old 1,300 bytes is left behind.
  ASSERT_TRUE(WriteAll(2, "again"));
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{1, 23}, {0, 1}})) << "the body is emptied, not doubled";
  EXPECT_EQ(ReadAll(2), "again");
  EXPECT_EQ(OpenStream(8, 2), nullptr) << "now a text item";
}

TEST_F(StreamOpenerTest, SeekThenTellAndReadFromThere) {
  const std::string text = Pattern(3000, 5);
  AddItemWith("Letter", {{0, 1, 1, text}});
  Stream s = OpenStream(2, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TellItemStream(s.get()), 0u);
  // Position 1,000 lies inside the second 512-byte unit. The 600 bytes read from there end at
  // 1,599, so they take the tail of that unit, the whole third and the start of the fourth.
  EXPECT_EQ(SeekItemStream(s.get(), 1000, 0), 1000u);
  EXPECT_EQ(TellItemStream(s.get()), 1000u);
  std::string chunk(600, '\0');
  ASSERT_EQ(ReadItemStream(s.get(), chunk.data(), 600), 600u);
  EXPECT_EQ(chunk, text.substr(1000, 600));
  EXPECT_EQ(TellItemStream(s.get()), 1600u);
  // The read above left the position at 1,600, so 100 more gives 1,700.
  EXPECT_EQ(SeekItemStream(s.get(), 100, 1), 1700u) << "origin 1 counts from the position";
  ASSERT_EQ(ReadItemStream(s.get(), chunk.data(), 10), 10u);
  EXPECT_EQ(chunk.substr(0, 10), text.substr(1700, 10));
  // Seeking to the exact end is allowed; it is the read after it that gives zero.
  EXPECT_EQ(SeekItemStream(s.get(), 3000, 0), 3000u);
  EXPECT_EQ(ReadItemStream(s.get(), chunk.data(), 10), 0u) << "past the end nothing comes";
  EXPECT_EQ(SeekItemStream(s.get(), 5, 2), 0xFFFFFFFFu) << "no other origin";
}

TEST_F(StreamOpenerTest, FileSubStreamTwoMovesIn256ByteUnits) {
  AddItemWith("File", {{0, 3, 0, "body"}});
  const std::string data = Pattern(1000, 7);
  // Four units: three of 256 bytes and one of 232.
  ASSERT_TRUE(WriteAll(0x18, data));
  // The new stream is added behind the body, which keeps its place and, as the read of code 8
  // below shows, its content.
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
  EXPECT_EQ(StoredBytes(2, 256), data);
  // The transposition depends on the unit size, so reading with the wrong one gives other bytes.
  // This shows that the match above is no accident.
  EXPECT_NE(StoredBytes(2, 512), data) << "the units are 256 bytes, not 512";
  EXPECT_EQ(ReadAll(0x18), data);
  EXPECT_EQ(ReadAll(8), "body");
  EXPECT_EQ(OpenStream(0x98, 2), nullptr) << "an unknown file code";
}

TEST_F(StreamOpenerTest, ImageHeaderIsMadeUpWhenTheItemHasNone) {
  const std::string picture = Pattern(700, 9);
  // The item has image data and no header stream, so the bytes read through 0x14 cannot come from
  // the store.
  AddItemWith("Picture", {{4, 2, 0, picture, 512, false}});
  // Pieces of 50 make the reader hand the header out over several calls, the last one 32 bytes.
  const std::string header = ReadAll(0x14, 50);
  ASSERT_EQ(header.size(), 182u);
  EXPECT_EQ(header.substr(0, 6), std::string("\x01\x00\x08\x00\xBE\x00", 6));
  // The same number as the sub-stream that holds the image data.
  EXPECT_EQ(static_cast<std::uint8_t>(header[16]), 4) << "the image kind";
  EXPECT_EQ(static_cast<std::uint8_t>(header[40]), 17) << "the colour count";
  Stream s = OpenStream(0x14, 1);
  std::uint32_t size = 0;
  // The size covers the made-up header too, although no stream of that length is stored.
  ASSERT_EQ(GetItemStreamAttribute(s.get(), kAttrStreamSize, &size, sizeof size), err::kOk);
  EXPECT_EQ(size, 182u);
  EXPECT_EQ(ReadAll(4), picture) << "image data is stored as it is";
}

TEST_F(StreamOpenerTest, StoredImageHeaderStreamIsReadWhenThere) {
  // Sub-stream 0xFFFF holds the header. Its 13 bytes come back as they are, neither replaced by
  // the made-up 182 bytes nor filled up to that length.
  AddItemWith("Picture", {{0xFFFF, 2, 0, "stored header", 512, false}, {4, 2, 0, "data", 512, false}});
  EXPECT_EQ(ReadAll(0x14), "stored header");
  EXPECT_EQ(ReadAll(4), "data");
}

TEST_F(StreamOpenerTest, FormStreamsAndTheClassAttribute) {
  AddItemWith("Form", {{0, 5, 0, "zero"}, {1, 5, 0, "one"}});
  // Codes 0x20 and 0x21 reach sub-streams 0 and 1; reading them out of order shows that the code
  // picks the stream, not its place.
  EXPECT_EQ(ReadAll(0x21), "one");
  EXPECT_EQ(ReadAll(0x20), "zero");
  EXPECT_EQ(StoredBytes(1), "zero") << "reading leaves the content alone";
  // Opened for reading, yet the class can still be set.
  Stream s = OpenStream(0x21, 1);
  const std::uint16_t klass = 0x1234;
  ASSERT_EQ(SetItemStreamAttribute(s.get(), kAttrStreamClass, &klass), err::kOk);
  std::uint16_t back = 0;
  ASSERT_EQ(GetItemStreamAttribute(s.get(), kAttrStreamClass, &back, sizeof back), err::kOk);
  EXPECT_EQ(back, 0x1234);
  // Read from the entries while the stream is still open, so the new class does not wait for the
  // close. The other stream keeps its 0.
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0x1234}}));
  // An attribute the stream does not take is refused, even with a valid value.
  EXPECT_EQ(SetItemStreamAttribute(s.get(), MakeAttribute(0x2000, 0x15), &klass), err::kFailure);
  EXPECT_EQ(OpenStream(0x22, 2), nullptr);
}

TEST_F(StreamOpenerTest, FaxIsWrittenAsAHeaderUnitThen4096ByteUnits) {
  struct Case {
    std::uint32_t lines;
    std::uint16_t block_size;
  };
  // A fax always moves 4,096-byte blocks, whatever the opener was given.
  for (const Case c : {Case{400, 512}, Case{400, 16}, Case{6, 512}}) {
    // Each case gets an item of its own, so the fax is stream 1 every time.
    ASSERT_EQ(AddNamedEntry(items_.get(), "Fax"), err::kOk);
    const std::string file = PcxFile(MakeBitmap(1728, c.lines, 3));
    // Built directly instead of through the opener call, because the block size is the
    // constructor's argument.
    ItemStream stream(items_.get(), c.block_size);
    ASSERT_EQ(stream.Open(0x10, 2), err::kOk);
    ASSERT_EQ(stream.Write(file.data(), static_cast<std::uint32_t>(file.size())), file.size());
    ASSERT_EQ(stream.Close(), err::kOk);
    EXPECT_EQ(ItemType(), item_type::kFax);
    EXPECT_EQ(StoredBytesInUnits(1, 128, 4096), file) << c.lines << " lines";
    // A block of 4,096 bytes is eight pieces of 512, so both unit sizes read the same bytes once
    // the first 128 are taken alone.
    EXPECT_EQ(StoredBytesInUnits(1, 128, 512), file) << "whole units are 512-byte pieces";
    // Checked only for files longer than the header and one full block, 4,224 bytes. Reading 4,096
    // from the start then runs across the edge between the header unit and the data.
    if (file.size() > 4096 + 128) {
      EXPECT_NE(StoredBytes(1, 4096), file) << "the header is a unit of its own";
    }
    EXPECT_EQ(ReadAll(0x10, 1000), file) << "read back: the header first, then the runs";
  }
}

TEST_F(StreamOpenerTest, RawItemStreamModes) {
  const std::string text = Pattern(900, 11);
  AddItemWith("Letter", {{0, 1, 1, text}, {0xFFFF, 1, 0, "raw bytes", 512, false}});
  TextItem item(items_.get());
  std::string buffer(1000, '\0');
  ASSERT_EQ(item.Open(0, -1), 0);
  // Asks for 1,000 bytes and gets the 9 that are stored, without an error.
  ASSERT_EQ(item.Read(-1, 1000, buffer.data()), 9) << "mode -1 moves the stored bytes";
  EXPECT_EQ(buffer.substr(0, 9), "raw bytes");
  ASSERT_EQ(item.Open(0, 2), 0);
  ASSERT_EQ(item.Read(2, 512, buffer.data()), 512);
  EXPECT_EQ(buffer.substr(0, 512), text.substr(0, 512)) << "mode 2 through the transposition";
  // Only 388 of the 900 bytes are left after the first read, so a result of 512 shows that the
  // call returns the count it was given and reads nothing.
  EXPECT_EQ(item.Read(2 | kMovedBit, 512, buffer.data()), 512) << "already moved: passed on untouched";
  // Opening a sub-stream the item lacks and selecting a number that is not known give different
  // errors.
  EXPECT_EQ(item.Open(0, 3), err::kNoContent);
  EXPECT_EQ(item.Select(5), err::kUnknownSegment);

  // Select empties the stream before the write: the size below is 4, not the 9 of the old content.
  // The stream is closed before its size and bytes are checked.
  ASSERT_EQ(item.Select(-1), 0);
  ASSERT_EQ(item.Write(-1, 4, "abcd"), 4);
  item.Close(0);
  EXPECT_EQ(item.StreamSize(-1), 4u);
  EXPECT_EQ(StoredBytes(2, 512, false), "abcd") << "a raw write stores what it was given";
}

TEST_F(StreamOpenerTest, SelectingTheBodyTwiceKeepsOneBodyAndOneAttributeStream) {
  ASSERT_EQ(AddNamedEntry(items_.get(), "New"), err::kOk);
  TextItem item(items_.get());
  ASSERT_EQ(item.Select(2), 0);
  ASSERT_EQ(item.Write(2, 5, "first"), 5);
  // Selected again without a close in between, so five written bytes are still in play. They must
  // be dropped, and no second pair of streams may appear.
  ASSERT_EQ(item.Select(2), 0);
  EXPECT_EQ(StreamWords(), (std::vector<std::pair<int, int>>{{1, 23}, {0, 1}}));
  EXPECT_EQ(item.StreamSize(2), 0u) << "emptied";
}

}  // namespace
}  // namespace po::test
