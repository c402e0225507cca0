// Fax items and PCX files: the run-length coder and copier, the Group 3
// line decoder, the header rewrites on export, line doubling, the pieces
// of the byte stream, raw export and the checks on import.

#include <gtest/gtest.h>

#include <string>

#include "messages/items/item.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/grp3_decode.h"
#include "messages/streams/pcx_file.h"
#include "messages/streams/pcx_header.h"
#include "messages/streams/pcx_runs.h"
#include "tests/messages/pcx_images.h"
#include "tests/messages/stream_fixture.h"

namespace po::test {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Codes one line of `n` bytes and returns the coded bytes. The buffer allows for two coded bytes
// per input byte, which is what a line of unlike bytes from 0xC0 up would take.
std::string Encode(const std::string& line, std::uint32_t n) {
  BytesFilter decoder(line);
  PCXEncode encoder(&decoder);
  std::string out(2 * n + 2, '\0');
  const std::int32_t got = encoder.Read(1, n, out.data());
  return out.substr(0, static_cast<std::size_t>(got));
}

TEST(PcxRunsTest, EncodeLines) {
  struct Case {
    std::string line;
    std::uint32_t n;
    std::string coded;
  };
  // The first case is a full fax line: 216 is three runs of 63 (count byte 0xFF) and one of 27
  // (0xDB). The next two sit on either side of 0xC0, where a single byte starts to need a count.
  const Case cases[] = {
      {std::string(216, '\xFF'), 216, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDB, 0xFF})},
      {"\xC5", 1, Bytes({0xC1, 0xC5})},
      {"\x3F", 1, Bytes({0x3F})},
      {"AAB", 3, Bytes({0xC2, 'A', 'B'})},
      {"ABB" "CCCC", 3, Bytes({'A', 0xC2, 'B'})},  // never beyond the line
      {"AAAA", 6, Bytes({})},                       // the data ends inside the run
      {"", 4, Bytes({})},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.line, c.n), c.coded) << c.line.size() << " bytes";
}

TEST(PcxRunsTest, CopyAndExpandUnits) {
  // Expanded, this is xxxyzzw, seven bytes. The first line of four takes the units for xxx and y,
  // which are three coded bytes; the second finds units for just three bitmap bytes.
  const std::string coded = Bytes({0xC3, 'x', 'y', 0xC2, 'z', 'w'});
  {
    BytesFilter reader(coded);
    PCXTrans trans(&reader);
    std::string out(16, '\0');
    ASSERT_EQ(trans.Read(1, 4, out.data()), 3);
    EXPECT_EQ(out.substr(0, 3), Bytes({0xC3, 'x', 'y'})) << "units covering four bitmap bytes";
    ASSERT_EQ(trans.Read(1, 4, out.data()), 3);
    EXPECT_EQ(out.substr(0, 3), Bytes({0xC2, 'z', 'w'})) << "the end of the data ends the line early";
  }
  {
    BytesFilter reader(coded);
    PCXTrans trans(&reader);
    std::string out(64, '\0');
    // Two bytes are asked for and three arrive, since a run is not split between reads. The buffer
    // must therefore have room beyond the count passed in.
    ASSERT_EQ(trans.Read(10, 2, out.data()), 3) << "a run is made whole";
    EXPECT_EQ(out.substr(0, 3), "xxx");
  }
  {
    // Units of count 0 cover nothing: a line that needs more coded bytes
    // than twice its length is damaged and ends the data.
    std::string zeros;
    // These 40 coded bytes are far more than the 8 allowed for a line of 4, so the read gives up
    // while input is still left.
    for (int i = 0; i < 20; ++i) zeros += Bytes({0xC0, 0x55});
    BytesFilter reader(zeros);
    PCXTrans trans(&reader);
    std::string out(8, '\0');
    EXPECT_EQ(trans.Read(1, 4, out.data()), 0);
  }
}

TEST(Grp3DecodeTest, LinesDecodeAndTheFirstBadLineEndsThePicture) {
  const Bitmap picture = MakeBitmap(1728, 3, 5);
  // Eleven zero bits and a 1, then four zero bits that fill the second byte.
  const std::string eol = Bytes({0x00, 0x10});
  PcxHeader header;
  header.SetWord(pcx_at::kBytesPerLine, 216);
  // Good lines follow the EOL code on purpose: a decoder that skipped the bad line and went on
  // would return them, and the reads of 0 below would fail.
  BytesFilter reader(Group3Lines(picture, 1728) + eol + Group3Lines(picture, 1728));
  Grp3Decode decoder(&reader, &header);
  std::string line(216, '\0');
  for (const std::string& expected : picture.lines) {
    ASSERT_EQ(decoder.Read(1, 216, line.data()), 216);
    EXPECT_EQ(line, expected);
  }
  EXPECT_EQ(decoder.Read(1, 216, line.data()), 0) << "an EOL code fails its line";
  EXPECT_EQ(decoder.Read(1, 216, line.data()), 0) << "and the picture has ended";
  EXPECT_EQ(decoder.Read(1, 215, line.data()), 0);
}

// The code asks for 12 white pixels where one byte holds 8. The read must give 0 and not a line
// clipped to fit.
TEST(Grp3DecodeTest, RunsThatOverrunTheLineFail) {
  PcxHeader header;
  header.SetWord(pcx_at::kBytesPerLine, 1);  // 8 pixels
  BytesFilter reader(Bytes({0x20}));  // a white run of 12 (001000)
  Grp3Decode decoder(&reader, &header);
  std::string line(1, '\0');
  EXPECT_EQ(decoder.Read(1, 1, line.data()), 0);
}

// Builds stored faxes and runs them through export and import. AddFax puts an item into items_,
// and ExportMode and ImportPcx each open a new PCXFile on those items, so no reading position
// carries over between calls. Tests that call AddFax several times rely on the export taking the
// item added last.
class FaxTest : public StreamTest {
 protected:
  // A fax item whose content is `header` as one unit, then `data` in
  // 512-byte units.
  void AddFax(const std::string& header, const std::string& data) {
    Object list = AddItem(items_, "Fax");
    Seg& seg = As<Seg>(list);
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void.
    ASSERT_EQ(seg.Add(nullptr, 0, nullptr), err::kOk);
    StreamEntry(seg.CurrentEntryField()).set_item_type(item_type::kFax);
    ASSERT_EQ(seg.WriteStream(static_cast<std::uint32_t>(header.size()), header.data(), true), header.size());
    // Empty data adds no unit, so the item then holds the header alone.
    for (std::size_t at = 0; at < data.size(); at += 512) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, data.size() - at));
      ASSERT_EQ(seg.WriteStream(n, data.data() + at, true), n);
    }
  }
  std::int32_t ExportMode(std::int32_t mode, const std::string& name) {
    PCXFile pcx(items_.get());
    // Read takes a writable buffer because other modes fill it; here the same argument carries the
    // file name, hence the local copy.
    std::string path = Path(name);
    return pcx.Read(mode, 0, path.data());
  }
  std::int32_t ImportPcx(const std::string& file) {
    WriteFile(Path("in.pcx"), file);
    PCXFile pcx(items_.get());
    return pcx.Write(16, 0, Path("in.pcx").c_str());
  }
  static std::uint32_t Word(const std::string& s, std::size_t at) {
    return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8);
  }
};

TEST_F(FaxTest, Group3FaxExportsAsRunLengthPcxWithWholeBytesPerLine) {
  const Bitmap picture = MakeBitmap(1728, 20, 2);
  // Both headers give 0 bytes per line, so the export has to work it out from the width. 1728
  // pixels and 1721 pixels both round up to 216 bytes, and 216 * 8 - 1 gives xmax 1727 in both
  // cases.
  for (std::uint32_t xmax : {1727u, 1720u}) {
    AddFax(PcxHeaderBytes(xmax + 1, 20, 0, 3), Group3Lines(picture, 1728));
    ASSERT_EQ(ExportMode(3, "fax.pcx"), 0);
    const std::string file = ReadFile(Path("fax.pcx"));
    ASSERT_GE(file.size(), 128u);
    EXPECT_EQ(file[2], 1) << "encoding";
    EXPECT_EQ(Word(file, 66), 216u) << "bytes per line";
    EXPECT_EQ(Word(file, 8), 1727u) << "xmax";
    EXPECT_EQ(Word(file, 10), 19u) << "ymax";
    Bitmap back;
    ASSERT_TRUE(DecodePcx(file, &back));
    EXPECT_EQ(back.lines, picture.lines);
  }
}

TEST_F(FaxTest, ABadGroup3LineEndsThePictureAndTheHeaderSaysSo) {
  const Bitmap picture = MakeBitmap(1728, 5, 3);
  Bitmap first_three = picture;
  first_three.lines.resize(3);
  // The header claims five lines, but the fourth is an EOL code. Three lines are written, so ymax
  // must come out as 2, and the five good lines behind the code must not appear.
  AddFax(PcxHeaderBytes(1728, 5, 216, 3),
         Group3Lines(first_three, 1728) + Bytes({0x00, 0x10}) + Group3Lines(picture, 1728));
  ASSERT_EQ(ExportMode(3, "fax.pcx"), 0);
  const std::string file = ReadFile(Path("fax.pcx"));
  EXPECT_EQ(Word(file, 10), 2u) << "the height is the lines written";
  Bitmap back;
  ASSERT_TRUE(DecodePcx(file, &back));
  EXPECT_EQ(back.lines, first_three.lines);
  // Reads the same item again in pieces until a read gives 0. The header leaves before the lines
  // do, so its height can match the file only if the good lines are counted beforehand.
  PCXFile stream(items_.get());
  std::string pieces;
  std::string piece(4096, '\0');
  while (const std::int32_t got = stream.Read(9, 4096, piece.data())) pieces.append(piece, 0, static_cast<std::size_t>(got));
  EXPECT_EQ(pieces, file) << "the byte stream's header, handed out first, claims the same";

  AddFax(PcxHeaderBytes(1728, 5, 216, 3), Bytes({0x00, 0x10}));
  EXPECT_EQ(ExportMode(3, "none.pcx"), err::kFailure) << "no line at all is no picture";
}

TEST_F(FaxTest, LineDoublingGivesEachLineTwiceInTheFileAndOnceByLine) {
  const Bitmap picture = MakeBitmap(64, 100, 4);
  // The last argument sets the doubling flag in the stored header. The 100 stored lines become 200
  // in the file, so ymax is 199, and the flag is cleared there because the lines are already
  // doubled.
  AddFax(PcxHeaderBytes(64, 100, 8, 1, 1), PcxRuns(picture));
  ASSERT_EQ(ExportMode(3, "tall.pcx"), 0);
  const std::string file = ReadFile(Path("tall.pcx"));
  EXPECT_EQ(Word(file, 10), 199u);
  EXPECT_EQ(file[64], 0);
  Bitmap back;
  ASSERT_TRUE(DecodePcx(file, &back));
  ASSERT_EQ(back.lines.size(), 200u);
  for (std::size_t y = 0; y < 100; ++y) {
    EXPECT_EQ(back.lines[2 * y], picture.lines[y]);
    EXPECT_EQ(back.lines[2 * y + 1], picture.lines[y]);
  }
  // Reading by line leaves the doubling to the caller: the header is fetched first, mode 11 then
  // reports the flag, and each stored line comes once.
  PCXFile lines(items_.get());
  std::string header(128, '\0');
  ASSERT_EQ(lines.Read(7, 0, header.data()), 128);
  std::uint16_t flag = 0;
  EXPECT_EQ(lines.Read(11, 0, &flag), -1);
  EXPECT_EQ(flag, 1);
  // The extra room is for a run that is expanded whole and may pass the end of the 8 bytes asked
  // for.
  std::string line(8 + kRunOverhang, '\0');
  for (std::size_t y = 0; y < 100; ++y) {
    ASSERT_EQ(lines.Read(1, 8, line.data()), 8) << y;
    EXPECT_EQ(line.substr(0, 8), picture.lines[y]);
  }
  EXPECT_EQ(lines.Read(1, 8, line.data()), 0);
}

TEST_F(FaxTest, ByteStreamPiecesAndAnExactMultipleOf4096) {
  // 16 runs of 2 bytes per line of 32 bytes: 32 coded bytes a line, so
  // 256 lines are exactly 8,192 coded bytes.
  Bitmap picture;
  picture.width = 256;
  picture.bytes_per_line = 32;
  for (int y = 0; y < 256; ++y) {
    std::string line;
    // The values are 1, 3, up to 31: neighbouring pairs differ, so runs do not merge, and all are
    // below 0xC0. Each pair becomes 0xC2 and its value.
    for (int i = 0; i < 16; ++i) line += std::string(2, static_cast<char>(i * 2 + 1));
    picture.lines.push_back(line);
  }
  ASSERT_EQ(PcxRuns(picture).size(), 8192u);
  AddFax(PcxHeaderBytes(256, 256, 32), PcxRuns(picture));
  PCXFile pcx(items_.get());
  std::string piece(4096, '\0');
  // A buffer that is too small gets 0 but uses nothing up: the next call with enough room still
  // receives the header, and the same holds for the first data piece below.
  EXPECT_EQ(pcx.Read(9, 100, piece.data()), 0) << "the header needs 128 bytes";
  EXPECT_EQ(pcx.Read(9, 4096, piece.data()), 128);
  EXPECT_EQ(pcx.Read(9, 4095, piece.data()), 0) << "a piece needs 4,096";
  EXPECT_EQ(pcx.Read(9, 4096, piece.data()), 4096);
  EXPECT_EQ(pcx.Read(9, 4096, piece.data()), 4096);
  // The data ends exactly at a piece boundary, so the end shows as a read of 0 and not as a short
  // piece.
  EXPECT_EQ(pcx.Read(9, 4096, piece.data()), 0);
  EXPECT_EQ(pcx.Read(2, 4096, piece.data()), -1);
  EXPECT_EQ(pcx.Read(13, 4096, piece.data()), -1);
}

TEST_F(FaxTest, RawExportWritesTheStoredGroup3DataWithoutAHeader) {
  const Bitmap picture = MakeBitmap(1728, 30, 6);
  const std::string data = Group3Lines(picture, 1728);
  AddFax(PcxHeaderBytes(1728, 30, 216, 3), data);
  ASSERT_EQ(ExportMode(12, "raw.g3"), 0);
  EXPECT_EQ(ReadFile(Path("raw.g3")), data);

  // For a picture that is already run-length coded, the raw mode writes the header as well and
  // gives the same file as mode 3. A width of 100 needs 13 bytes per line.
  const Bitmap small = MakeBitmap(100, 10, 7);
  AddFax(PcxHeaderBytes(100, 10, 13), PcxRuns(small));
  ASSERT_EQ(ExportMode(12, "raw.pcx"), 0);
  ASSERT_EQ(ExportMode(3, "plain.pcx"), 0);
  EXPECT_EQ(ReadFile(Path("raw.pcx")), ReadFile(Path("plain.pcx")));
  EXPECT_EQ(ReadFile(Path("plain.pcx")), PcxFile(small));
}

TEST_F(FaxTest, StoredHeadersThatCannotBeUsedAreRefused) {
  struct Case {
    const char* what;
    std::string header;
  };
  std::string below = PcxHeaderBytes(100, 10, 13);
  // xmax is 99 here, so an xmin of 200 makes the width negative; below, ymin is 50 against a ymax
  // of 9. The last case doubles 40,000 lines to 80,000, more than a 16-bit height can hold.
  below[4] = static_cast<char>(200);  // xmin above xmax
  std::string low = PcxHeaderBytes(100, 10, 13);
  low[6] = static_cast<char>(50);  // ymin above ymax
  const Case cases[] = {
      {"xmax below xmin", below},
      {"ymax below ymin", low},
      {"too many bytes per line", PcxHeaderBytes(100, 10, 1025)},
      {"a Group 3 line wider than the decoder", PcxHeaderBytes(8000, 10, 0, 3)},
      {"a doubled height past 65,535", PcxHeaderBytes(100, 40000, 13, 1, 1)},
  };
  for (const Case& c : cases) {
    AddFax(c.header, std::string(600, '\x55'));
    // Written anew for each case to show that the refusal comes before the target file is touched.
    WriteFile(Path("kept.pcx"), "kept");
    EXPECT_EQ(ExportMode(3, "kept.pcx"), err::kInvalidFile) << c.what;
    EXPECT_EQ(ReadFile(Path("kept.pcx")), "kept") << c.what;
  }
  // Five bytes cannot be a header at all, which gives kFailure, while a whole header with unusable
  // values gives kInvalidFile.
  AddFax("short", "");
  EXPECT_EQ(ExportMode(3, "short.pcx"), err::kFailure);
}

TEST_F(FaxTest, TooLittleRoomForTheExportLeavesAnExistingFile) {
  const std::string runs = PcxRuns(MakeBitmap(400, 40, 2));
  AddFax(PcxHeaderBytes(400, 40, 50), runs);
  WriteFile(Path("kept.pcx"), "kept");
  // One byte less than the header and the coded lines need together, so the export must compare
  // sizes before it replaces the file.
  faults_.SetDiskFree(128 + runs.size() - 1);
  EXPECT_EQ(ExportMode(3, "kept.pcx"), err::kNoDiskSpace);
  EXPECT_EQ(ReadFile(Path("kept.pcx")), "kept");
  // With 4 GiB free the space check passes, so the error below comes from the second write itself.
  faults_.SetDiskFree(std::uint64_t{1} << 32);
  faults_.FailNth(FaultOp::kWrite, 2, 39);
  EXPECT_EQ(ExportMode(3, "short.pcx"), err::kNoDiskSpace) << "a data write that comes out short";
}

TEST_F(FaxTest, ImportRefusalsChangeNothing) {
  const Bitmap picture = MakeBitmap(200, 8, 1);
  const std::string good = PcxFile(picture);
  // Changes one byte of a good file, so a refusal can be traced to that field. Fields of two bytes
  // get a new low byte, which is enough because the values in this picture are below 256.
  auto with = [&good](std::size_t at, int value) {
    std::string file = good;
    file[at] = static_cast<char>(value & 0xFF);
    return file;
  };
  struct Case {
    const char* what;
    std::string file;
  };
  // At 200 pixels a line needs 25 bytes. 24 is too few and 27 too many, while 26 is accepted at
  // the end of the test. 1729 is one pixel over the widest line allowed.
  const Case cases[] = {
      {"1729 pixels wide", PcxHeaderBytes(1729, 8, 217) + PcxRuns(picture)},
      {"2 bits per pixel", with(3, 2)},
      {"2 planes", with(65, 2)},
      {"encoding 0", with(2, 0)},
      {"version 1", with(1, 1)},
      {"another maker", with(0, 11)},
      {"line doubling", with(64, 1)},
      {"two bytes per line too many", with(66, 27)},
      {"bytes per line too few", with(66, 24)},
      {"xmax below xmin", with(4, 250)},
  };
  // Gives the current item known content, so that a refused import which had already begun to
  // store something would be noticed.
  AddItemWith("Letter", {{0, 4, 0, "unchanged"}});
  for (const Case& c : cases) {
    EXPECT_EQ(ImportPcx(c.file), err::kInvalidFile) << c.what;
    EXPECT_EQ(StoredBytes(1), "unchanged") << c.what;
  }
  EXPECT_EQ(ImportPcx(good.substr(0, 100)), err::kFailure) << "no whole header";
  faults_.SetDiskFree(good.size() - 1);
  EXPECT_EQ(ImportPcx(good), err::kNoDiskSpace);
  EXPECT_EQ(StoredBytes(1), "unchanged");
  faults_.SetDiskFree(std::uint64_t{1} << 32);
  EXPECT_EQ(ImportPcx(with(66, 26)), 0) << "one byte more than needed is fine";
}

TEST_F(FaxTest, ImportedPcxIsStoredAsAHeaderUnitThen512ByteUnits) {
  const std::string file = PcxFile(MakeBitmap(1728, 60, 8));
  ASSERT_EQ(AddNamedEntry(items_.get(), "Fax"), err::kOk);
  ASSERT_EQ(ImportPcx(file), 0);
  // Checks the unit sizes as well as the bytes: the 128-byte header stands alone, and the coded
  // lines follow in units of 512.
  EXPECT_EQ(StoredBytesInUnits(1, 128, 512), file);
  std::uint16_t type = 0;
  ASSERT_EQ(GetAttribute(items_.get(), kAttrItemType, &type, sizeof type), err::kOk);
  EXPECT_EQ(type, item_type::kFax);
  // A failed write during import is reported as kFailure, unlike the export, which reports
  // kNoDiskSpace for one.
  faults_.FailNth(FaultOp::kWrite, 3, 39);
  EXPECT_EQ(ImportPcx(file), err::kFailure) << "a unit that cannot be written is an error";
}

TEST_F(FaxTest, ReaderPositionsInItsData) {
  const std::string data = Pattern(1500, 2);
  AddFax(PcxHeaderBytes(100, 10, 13), data);
  ImageReader* reader = OpenImageReader(items_.get());
  ASSERT_NE(reader, nullptr);
  // Positions count the header, so 128 is the first data byte and the 1,500 bytes end at 1,628. A
  // refused seek returns the position it left unchanged, here 828.
  EXPECT_EQ(TellImage(reader), 128u);
  EXPECT_EQ(SeekImage(reader, 128 + 700), 828u);
  EXPECT_EQ(SeekImage(reader, 20), 828u) << "inside the header: refused";
  EXPECT_EQ(SeekImage(reader, 5000), 828u) << "past the data: refused";
  std::string piece(128, '\0');
  // The earlier seek to 828 does not skip the header: the first read still delivers its 128 bytes.
  EXPECT_EQ(ReadImage(reader, piece.data(), 128), 128) << "the header comes first";
  EXPECT_EQ(CloseImageReader(reader), 0);
}

}  // namespace
}  // namespace po::test
