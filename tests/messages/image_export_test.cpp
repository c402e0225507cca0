// Image items exported with their 190-byte file header, and the flat
// interface's export and import codes end to end: a fax made from a PCX
// file and an image item, exported from the stored message and decoded.

#include <gtest/gtest.h>

#include <string>

#include "messages/items/item.h"
#include "messages/streams/snap_filter.h"
#include "tests/messages/pcx_images.h"
#include "tests/messages/stream_fixture.h"

namespace po::test {
namespace {

// Exports image and fax items to files and compares them with what went in. ExpectedHeader builds
// the 190-byte header on its own, with Words turning numbers into byte pairs, low byte first, so
// the tests do not lean on the code they check. The image tests work on items of the open message,
// while FaxAndImageRoundTrip stores the message, opens it again and exports from there. Two
// fixtures share that round trip, the second with its own set-up.
std::string Words(std::initializer_list<int> words) {
  std::string s;
  for (int w : words) {
    s.push_back(static_cast<char>(w & 0xFF));
    s.push_back(static_cast<char>((w >> 8) & 0xFF));
  }
  return s;
}

// The made-up header as the file format gives it, built here on its own.
std::string ExpectedHeader(int kind, int class_word) {
  // The string length is given because the leading zero byte would otherwise end the text. These
  // two bytes and eleven words make 24; the kind and class bytes, 22 zeros and the colour count
  // bring it to 50, the colour part to 186 and the last four zeros to 190.
  std::string h = std::string("\x00\x01", 2) + Words({0x8190, 0x938E, 182, 1, 8, 190, 0, 0, 0, 2, 162});
  h.push_back(static_cast<char>(kind));
  // Only the low byte is kept: a class word of 0x1234 gives 0x34.
  h.push_back(static_cast<char>(class_word));
  h += std::string(22, '\0');
  const bool coloured = kind == 4 || kind == 6 || kind == 7 || kind == 14 || kind == 16 || kind == 18;
  h += Words({coloured ? 17 : 0});
  if (coloured) {
    // Seventeen entries of four words, the first marked -1 and the others 0 to 15: 17 * 8 = 136
    // bytes. The other branch writes as many zeros, so the length does not depend on the kind.
    h += Words({-1, 0, 0, 0xAAAA, 0, 0, 0, 0xAAAA, 1, 0, 0, 0, 2, 0, 0xAAAA, 0, 3, 0, 0xAAAA, 0xAAAA});
    h += Words({4, 0xAAAA, 0, 0, 5, 0xAAAA, 0, 0xAAAA, 6, 0xAAAA, 0x5555, 0, 7, 0xAAAA, 0xAAAA, 0xAAAA});
    h += Words({8, 0x5555, 0x5555, 0x5555, 9, 0x5555, 0x5555, 0xFFFF, 10, 0x5555, 0xFFFF, 0x5555});
    h += Words({11, 0x5555, 0xFFFF, 0xFFFF, 12, 0xFFFF, 0x5555, 0x5555, 13, 0xFFFF, 0x5555, 0xFFFF});
    h += Words({14, 0xFFFF, 0xFFFF, 0x5555, 15, 0xFFFF, 0xFFFF, 0xFFFF});
  } else {
    h += std::string(136, '\0');
  }
  return h + std::string(4, '\0');
}

class ImageExportTest : public StreamTest {
 protected:
  EngineError Export(EngineObject* items, AttributeCode code, const std::string& name) {
    std::string path = Path(name);
    return GetAttribute(items, code, path.data(), path.size() + 1);
  }
  // A fax made from a PCX file and an image item, stored, then exported
  // from the stored message through the flat calls and decoded again.
  void FaxAndImageRoundTrip();
};

// The same on the real cipher, where the stored message is enciphered.
class EncipheredImageExportTest : public ImageExportTest {
 protected:
  // Takes the place of the inherited set-up, which is not called, so items_ has to be opened here,
  // after Start.
  void SetUp() override {
    Start(2);
    items_ = Open(message_.get(), object_type::kItems);
  }
};

TEST_F(ImageExportTest, ImageOfKind4ExportsWithTheMadeUpHeaderAndItsColours) {
  const std::string picture = Pattern(1000, 3);
  AddItemWith("Picture", {{4, 2, 0, picture, 512, false}});
  ASSERT_EQ(Export(items_.get(), 8, "picture.img"), err::kOk);
  const std::string file = ReadFile(Path("picture.img"));
  ASSERT_EQ(file.size(), 1190u);
  EXPECT_EQ(file.substr(0, 190), ExpectedHeader(4, 0));
  EXPECT_EQ(file.substr(190), picture);
}

TEST_F(ImageExportTest, KindsWithoutAColourTable) {
  AddItemWith("Picture", {{3, 2, 0x1234, "data", 512, false}});
  SnapFilter snap(items_.get());
  std::string path = Path("k3.img");
  ASSERT_EQ(snap.Read(4, 0, path.data()), err::kOk);
  EXPECT_EQ(ReadFile(path).substr(0, 190), ExpectedHeader(3, 0x34));
  EXPECT_EQ(snap.Read(3, 0, path.data()), err::kFailure);
  EXPECT_EQ(snap.Write(4, 0, path.data()), err::kFailure);
}

TEST_F(ImageExportTest, StoredHeaderStreamGivesTheHeaderAtMost182Bytes) {
  // The first 8 bytes are made up even when the item stores a header; 8 + 182 = 190, so the 300
  // stored bytes are cut.
  const std::string lead = ExpectedHeader(4, 0).substr(0, 8);
  const std::string stored = Pattern(300, 8);
  AddItemWith("Long header", {{4, 2, 0, "pixels", 512, false}, {0xFFFF, 2, 0, stored, 512, false}});
  ASSERT_EQ(Export(items_.get(), 3, "long.img"), err::kOk);
  EXPECT_EQ(ReadFile(Path("long.img")), lead + stored.substr(0, 182) + "pixels");
  // A shorter header is not padded: 8 + 5 bytes, then the pixels. The order of the two streams in
  // the item makes no difference.
  AddItemWith("Header first", {{0xFFFF, 2, 0, "short", 512, false}, {4, 2, 0, "pixels", 512, false}});
  ASSERT_EQ(Export(items_.get(), 9, "first.img"), err::kOk);
  EXPECT_EQ(ReadFile(Path("first.img")), lead + "short" + "pixels");
}

TEST_F(ImageExportTest, TooLittleRoomLeavesAnExistingFileAsItWas) {
  AddItemWith("Picture", {{4, 2, 0, Pattern(1000, 1), 512, false}});
  WriteFile(Path("kept.img"), "kept");
  // The file needs 190 + 1000 bytes, so 1189 is one too few and 1190 just enough.
  faults_.SetDiskFree(1189);
  EXPECT_EQ(Export(items_.get(), 10, "kept.img"), err::kNoDiskSpace);
  EXPECT_EQ(ReadFile(Path("kept.img")), "kept");
  faults_.SetDiskFree(1190);
  EXPECT_EQ(Export(items_.get(), 10, "kept.img"), err::kOk);
  // Plenty of room again, so the error comes from the failing write and not from the space check.
  faults_.SetDiskFree(std::uint64_t{1} << 32);
  faults_.FailNth(FaultOp::kWrite, 1, 39);
  EXPECT_EQ(Export(items_.get(), 10, "short.img"), err::kFailure);
}

TEST_F(ImageExportTest, FaxFromAPcxFileAndAnImageExportFromTheStoredMessage) { FaxAndImageRoundTrip(); }
TEST_F(EncipheredImageExportTest, FaxFromAPcxFileAndAnImageExportFromTheStoredMessage) { FaxAndImageRoundTrip(); }

void ImageExportTest::FaxAndImageRoundTrip() {
  const Bitmap scan = MakeBitmap(1728, 150, 9);
  WriteFile(Path("scan.pcx"), PcxFile(scan));
  ASSERT_EQ(AddNamedEntry(items_.get(), "Scan"), err::kOk);
  ASSERT_EQ(SetAttribute(items_.get(), 16, Path("scan.pcx").c_str()), err::kOk);
  const std::string picture = Pattern(2500, 4);
  AddItemWith("Photo", {{4, 2, 0, picture, 512, false}});
  ASSERT_EQ(Store().error, err::kOk);

  // Declared before stored_items, so the list opened on it is destroyed first.
  RecordMessage stored(session(), record().slot(), record().expected_sequence());
  Object stored_items = Open(&stored, object_type::kItems);
  ASSERT_EQ(CountEntries(stored_items.get()), 2u);
  stored_items->SetCurrent(1);
  ASSERT_EQ(Export(stored_items.get(), 8, "fax.pcx"), err::kOk);
  Bitmap back;
  ASSERT_TRUE(DecodePcx(ReadFile(Path("fax.pcx")), &back));
  // The picture lines are compared here, not the file bytes; the stream read below is held to the
  // exact PCX bytes.
  EXPECT_EQ(back.lines, scan.lines);

  ItemStream* stream = OpenItemStream(stored_items.get(), 0x10, 1);
  ASSERT_NE(stream, nullptr);
  std::string through_stream;
  std::string chunk(700, '\0');
  while (const std::uint32_t got = ReadItemStream(stream, chunk.data(), 700)) through_stream.append(chunk, 0, got);
  EXPECT_EQ(CloseItemStream(stream), err::kOk);
  EXPECT_EQ(through_stream, PcxFile(scan)) << "the fax item stream gives the same PCX file";

  stored_items->SetCurrent(2);
  ASSERT_EQ(Export(stored_items.get(), 8, "photo.img"), err::kOk);
  const std::string file = ReadFile(Path("photo.img"));
  EXPECT_EQ(file.substr(0, 190), ExpectedHeader(4, 0));
  EXPECT_EQ(file.substr(190), picture);
  EXPECT_EQ(SetAttribute(stored_items.get(), 16, Path("scan.pcx").c_str()), err::kFailure)
      << "a stored message is not changed";
}

}  // namespace
}  // namespace po::test
