// Bad input, from fixed seeds: stored text, stored fax content and PCX
// files made of damaged and random bytes must give a refusal or an error,
// never a crash, a hang or a write outside a buffer (the sanitizer build
// runs these too).

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "messages/items/item.h"
#include "messages/record/stream_entry.h"
#include "messages/streams/grp3_decode.h"
#include "messages/streams/pcx_file.h"
#include "messages/streams/stored_text.h"
#include "messages/streams/text_file.h"
#include "messages/streams/text_item.h"
#include "tests/messages/pcx_images.h"
#include "tests/messages/stream_fixture.h"

namespace po::test {
namespace {

// Draws straight from the engine, whose sequence the standard fixes for a seed; the library
// distributions may differ between implementations.
std::string RandomBytes(std::mt19937& random, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// Changes a few bytes of `s`, and sometimes cuts it short.
std::string Damage(std::mt19937& random, std::string s) {
  // An empty string has no position to pick, and the remainder by its size would divide by zero.
  if (s.empty()) return s;
  const int changes = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < changes; ++i) s[random() % s.size()] = static_cast<char>(random() & 0xFF);
  // One time in four the string is cut to between 0 and size - 1 bytes, so it can end up empty. A
  // changed byte may also get its old value back, so callers must accept input that is still
  // valid.
  if (random() % 4 == 0) s.resize(random() % s.size());
  return s;
}

// Builds zero to five records, about two in three with the fixed code 0xE8 0x07 and the others
// with a random one. Random codes and data let the converter meet kinds it does not expect inside
// well-formed lengths.
std::string TextRecords(std::mt19937& random) {
  std::string s;
  const int records = static_cast<int>(random() % 6);
  for (int r = 0; r < records; ++r) {
    const std::string data = RandomBytes(random, random() % 40);
    // The length counts the four head bytes as well and is stored high byte first: 10 bytes of
    // data give 14, stored as 00 0E.
    const std::size_t length = data.size() + 4;
    const bool text = random() % 3 != 0;
    s += std::string{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF),
                     static_cast<char>(text ? 0xE8 : random() & 0xFF), static_cast<char>(text ? 0x07 : random() & 0xFF)};
    s += data;
  }
  // Half the time a record of head alone follows, with length 4. The explicit size is needed
  // because the literal starts with a zero byte, where a plain conversion to a string would stop.
  if (random() % 2 == 0) s += std::string("\x00\x04\xE1\x06", 4);
  return s;
}

TEST(StoredTextFuzzTest, DamagedRecordsEndTheConversion) {
  std::mt19937 random(20261226);
  for (int round = 0; round < 5000; ++round) {
    // Every fifth round has no record structure at all; the others start from good records, so
    // that damage gets past the first length check more often.
    const std::string input = round % 5 == 0 ? RandomBytes(random, random() % 200) : Damage(random, TextRecords(random));
    std::size_t at = 0;
    std::size_t out = 0;
    ConvertStoredText(
        [&](std::uint8_t* b) {
          if (at >= input.size()) return false;
          *b = static_cast<std::uint8_t>(input[at++]);
          // The index moves on before the byte is handed over, so the source cannot give a byte
          // twice.
          return true;
        },
        [&](std::uint8_t) { return ++out <= 3 * input.size(); });
    // Every input byte is read at most once, and each gives at most three.
    ASSERT_LE(at, input.size()) << round;
    ASSERT_LE(out, 3 * input.size()) << round;
  }
}

TEST(Grp3FuzzTest, RandomCodedLinesNeverOverrunTheLine) {
  std::mt19937 random(1728);
  for (int round = 0; round < 3000; ++round) {
    PcxHeader header;
    // Line lengths run from 1 to 216 bytes, that is 8 to 1,728 pixels, always whole bytes.
    const std::uint16_t bytes = static_cast<std::uint16_t>(1 + random() % 216);
    header.SetWord(pcx_at::kBytesPerLine, bytes);
    const Bitmap picture = MakeBitmap(bytes * 8u, 2, round);
    const std::string coded = round % 3 == 0 ? RandomBytes(random, random() % 300)
                                             : Damage(random, Group3Lines(picture, bytes * 8u));
    // The decoder gets pointers to the reader and the header, so both are declared before it and
    // outlive it.
    BytesFilter reader(coded);
    Grp3Decode decoder(&reader, &header);
    // Sixteen marker bytes follow the room for one line. The decoder is told the line length
    // without them, so a changed marker means that it wrote too far.
    std::string line(bytes + 16u, '\x77');
    // The count turns an endless decoder into a failure: the 2,401st full line breaks the limit.
    // Any read that gives less than a full line ends the loop.
    int lines = 0;
    while (decoder.Read(1, bytes, line.data()) == bytes) ASSERT_LE(++lines, 2400) << round;
    ASSERT_EQ(line.substr(bytes), std::string(16, '\x77')) << "nothing written past the line, round " << round;
  }
}

class StreamFuzzTest : public StreamTest {
 protected:
  // Replaces the content of the item's stream with a header unit and
  // 512-byte units.
  void Store(Seg& seg, const std::string& content) {
    ASSERT_EQ(seg.Add(nullptr, 0, nullptr), err::kOk);
    StreamEntry(seg.CurrentEntryField()).set_item_type(item_type::kFax);
    // The first unit is at most 128 bytes and the rest follows in 512s: 1,000 bytes are written as
    // 128, 512 and 360. Content of 100 bytes is one short unit and the loop below does not run.
    const std::size_t head = std::min<std::size_t>(128, content.size());
    if (head != 0) {
      ASSERT_EQ(seg.WriteStream(static_cast<std::uint32_t>(head), content.data(), true), head);
    }
    for (std::size_t at = head; at < content.size(); at += 512) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, content.size() - at));
      ASSERT_EQ(seg.WriteStream(n, content.data() + at, true), n);
    }
    seg.FlushStream();
  }
  // Success and these three errors are the accepted outcomes. Damage may leave the content
  // readable, so tests cannot demand an error.
  static bool Known(std::int32_t result) {
    return result == 0 || result == err::kFailure || result == err::kNoDiskSpace || result == err::kInvalidFile;
  }
};

std::string FaxContent(std::mt19937& random, int round) {
  const std::uint32_t width = 8 + random() % 400;
  const std::uint32_t height = 1 + random() % 12;
  const Bitmap picture = MakeBitmap(width, height, round);
  // Four kinds of content take turns, so each path through the reader gets its share of rounds: a
  // whole PCX file, Group 3 lines behind a header, random bytes behind a header, and PCX runs
  // behind a header of their own.
  switch (round % 4) {
    case 0: return Damage(random, PcxFile(picture));
    case 1: {
      // Rounds the width up to whole bytes, since coded lines cover full bytes: 13 pixels become
      // 16, and 16 stay 16.
      const std::uint32_t coded_width = (width + 7) / 8 * 8;
      return Damage(random, PcxHeaderBytes(width, height, 0, 3) + Group3Lines(picture, coded_width));
    }
    // The header itself is not damaged here, but its line length may be anything from 0 to 1,999
    // bytes, while the widest picture, 407 pixels, needs 51. This tests fields that disagree with
    // each other.
    case 2: return PcxHeaderBytes(width, height, random() % 2000, random() % 4, random() % 2) + RandomBytes(random, random() % 1500);
    default: return Damage(random, PcxHeaderBytes(width, height, (width + 7) / 8, 1, 1) + PcxRuns(picture));
  }
}

TEST_F(StreamFuzzTest, DamagedStoredFaxExportsOrFails) {
  std::mt19937 random(4096);
  ASSERT_EQ(AddNamedEntry(items_.get(), "Fax"), err::kOk);
  // One list serves all rounds; Store puts new content in through it before each export.
  Object list = Open(items_.get(), object_type::kContentStreams);
  std::string name = Path("out.pcx");
  std::string piece(4096 + 128, '\0');
  for (int round = 0; round < 2000; ++round) {
    Store(As<Seg>(list), FaxContent(random, round));
    {
      // The inner block ends this reader before a second one is made on the same item.
      PCXFile pcx(items_.get());
      // The file name travels in the buffer argument, which is why name is not const. Every fifth
      // round uses mode 12 instead of 3.
      const std::int32_t exported = pcx.Read(round % 5 == 0 ? 12 : 3, 0, name.data());
      ASSERT_TRUE(Known(exported)) << round << ": " << exported;
    }
    PCXFile stream(items_.get());
    // Reads the same content again as a stream. A result of zero or below ends the loop, and more
    // than 100 pieces counts as a hang.
    int pieces = 0;
    while (stream.Read(9, 4096, piece.data()) > 0) ASSERT_LE(++pieces, 100) << round;
  }
}

TEST_F(StreamFuzzTest, DamagedPcxFilesImportOrAreRefused) {
  std::mt19937 random(128);
  ASSERT_EQ(AddNamedEntry(items_.get(), "Fax"), err::kOk);
  const std::string in = Path("in.pcx");
  std::string out = Path("out.pcx");
  for (int round = 0; round < 2000; ++round) {
    // Widths run from 8 to 1,807 pixels and heights from 1 to 10 lines.
    const Bitmap picture = MakeBitmap(8 + random() % 1800, 1 + random() % 10, round);
    WriteFile(in, round % 7 == 0 ? RandomBytes(random, random() % 400) : Damage(random, PcxFile(picture)));
    PCXFile importer(items_.get());
    const std::int32_t imported = importer.Write(16, 0, in.c_str());
    ASSERT_TRUE(Known(imported)) << round << ": " << imported;
    // A refused file has nothing to export, so the round ends here.
    if (imported != 0) continue;
    // Damage that the import lets through is now in the item, so the export has to cope with it
    // too.
    PCXFile exporter(items_.get());
    ASSERT_TRUE(Known(exporter.Read(3, 0, out.data()))) << round;
  }
}

TEST_F(StreamFuzzTest, DamagedStoredTextExportsOrFails) {
  std::mt19937 random(805);
  ASSERT_EQ(AddNamedEntry(items_.get(), "Notes"), err::kOk);
  Object list = Open(items_.get(), object_type::kContentStreams);
  Seg& seg = As<Seg>(list);
  const std::string name = Path("notes.txt");
  for (int round = 0; round < 1000; ++round) {
    // The first record, five bytes long by its own length field, stays whole; damage falls on what
    // follows it. That gets the reader past the start of the content more often.
    const std::string content = std::string("\x00\x05\xE1\x03\x00", 5) + Damage(random, TextRecords(random));
    ASSERT_EQ(seg.Add(nullptr, 0, nullptr), err::kOk);
    StreamEntry(seg.CurrentEntryField()).set_item_type(item_type::kFile);
    ASSERT_TRUE(WriteUnits(seg, content));
    seg.FlushStream();
    TextItem item(items_.get());
    // The file object works through a pointer to item, so item must outlive it.
    TextFile file(&item);
    const std::int32_t exported = file.ExportToFile(8, name);
    // Narrower than Known: a text export may end in success or kFailure, and any other code fails
    // the test.
    ASSERT_TRUE(exported == 0 || exported == err::kFailure) << round;
  }
}

}  // namespace
}  // namespace po::test
