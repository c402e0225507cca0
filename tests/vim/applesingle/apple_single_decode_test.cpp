// Reading AppleSingle files: the versions and home file systems accepted,
// the entries taken into the information record, dates both ways, and
// files that do not hold together.

#include "vim/applesingle/apple_single_decode.h"

#include <gtest/gtest.h>

#include "tests/vim/applesingle/apple_single_files.h"

namespace po::vim::test {
namespace {

using namespace apple_single;

// Makes test data that starts at `seed` and rises by 37 per byte, modulo 256: seed 1 gives 1, 38,
// 75. Different seeds give different bytes, so entries that get mixed up do not compare equal.
std::string Bytes(std::size_t n, int seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 37 + seed) & 0xFF);
  return bytes;
}

struct Decoded {
  std::uint16_t status = 0;
  AppleSingleContents contents;
};

// The forks come back as offsets and lengths into `file`, not as copies, so a test that checks
// their bytes has to keep the file text.
Decoded Decode(const std::string& file) {
  MemoryAppleSingleFile input(file);
  Decoded decoded;
  decoded.status = DecodeAppleSingle(input, &decoded.contents);
  return decoded;
}

// The home file system fills a field of 16 bytes, padded with spaces: "Unix" is followed by
// twelve.
std::string HomeName(const char* name) {
  std::string padded = name;
  padded.resize(16, ' ');
  return padded;
}

TEST(AppleSingleDecodeTest, AVersionTwoFileWithADataForkAndFinderInformation) {
  const std::string data = Bytes(700, 1);
  const std::string finder = Bytes(16, 2);
  const std::string file = AppleSingleFileOf({{1, data}, {9, finder}});
  const Decoded d = Decode(file);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.contents.version, 2u);
  EXPECT_EQ(file.substr(d.contents.data_fork.offset, d.contents.data_fork.length), data);
  EXPECT_EQ(d.contents.resource_fork.length, 0u);
  EXPECT_TRUE(d.contents.has_finder_info);
  EXPECT_EQ(std::string(d.contents.info.finder_info.begin(), d.contents.info.finder_info.end()), finder);
  // Sixteen bytes of Finder information fill just the first half of the record; the extended half
  // stays zero.
  EXPECT_EQ(d.contents.info.extended_finder_info, (std::array<std::uint8_t, 16>{}));
  EXPECT_FALSE(d.contents.has_icon);
  EXPECT_EQ(d.contents.info.icon, DefaultDocumentIcon());
  EXPECT_EQ(d.contents.info.created, 0u) << "no dates: unknown";
}

TEST(AppleSingleDecodeTest, TheDefaultIconIsAPageWithAFoldedCornerAndItsMask) {
  const std::array<std::uint8_t, 256> icon = DefaultDocumentIcon();
  // The icon is two planes of 128 bytes, image then mask, each with 32 rows of 4 bytes and the
  // leftmost pixel in the top bit. Pixel (27, 1) of the mask is in byte 128 + 4 + 3 = 135, shifted
  // right by 4.
  auto pixel = [&](int plane, int x, int y) { return (icon[plane * 128 + y * 4 + x / 8] >> (7 - x % 8)) & 1; };
  int image = 0;
  int mask = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      image += pixel(0, x, y);
      mask += pixel(1, x, y);
      if (pixel(0, x, y)) {
        EXPECT_TRUE(pixel(1, x, y)) << "the outline lies inside the mask at " << x << "," << y;
      }
    }
  }
  // Each plane has 1024 pixels, so the mask must cover nearly half of them or more, and the image
  // less than a third of the mask.
  EXPECT_GT(mask, 500) << "the mask fills the page";
  EXPECT_LT(image, mask / 3) << "the image is an outline";
  EXPECT_FALSE(pixel(1, 27, 1)) << "the top right corner is cut off";
  EXPECT_TRUE(pixel(1, 4, 1));
  EXPECT_TRUE(pixel(1, 27, 30));
}

TEST(AppleSingleDecodeTest, EntriesFillTheInformationRecord) {
  const std::string icon = Bytes(256, 3);
  const std::string finder = Bytes(32, 4);
  const std::string file = AppleSingleFileOf({{3, "Report"},
                                              {5, icon},
                                              {8, Be32(0) + Be32(0x80000000) + Be32(0xFFFFFFFF) + Be32(7)},
                                              {9, finder},
                                              {2, Bytes(300, 5)},
                                              {4, "a comment, not used"}});
  const Decoded d = Decode(file);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.contents.real_name, "Report");
  EXPECT_EQ(std::string(d.contents.info.icon.begin(), d.contents.info.icon.end()), icon);
  EXPECT_EQ(d.contents.info.created, 3029529600u) << "1 January 2000 counted from 1904";
  EXPECT_EQ(d.contents.info.modified, 0u) << "an unknown date stays unknown";
  // The stored 0xFFFFFFFF is -1, one second before 2000, so the sum wraps to one less than the
  // creation date.
  EXPECT_EQ(d.contents.info.backed_up, 3029529599u);
  // Thirty-two bytes are split in the middle: the first sixteen are the plain information, the
  // rest the extended one.
  EXPECT_EQ(std::string(d.contents.info.finder_info.begin(), d.contents.info.finder_info.end()), finder.substr(0, 16));
  EXPECT_EQ(std::string(d.contents.info.extended_finder_info.begin(), d.contents.info.extended_finder_info.end()),
            finder.substr(16));
  EXPECT_EQ(d.contents.resource_fork.length, 300u);
}

TEST(AppleSingleDecodeTest, DatesConvertBothWaysAndUnknownStaysUnknown) {
  // From 1904 to 2000 there are 96 years with 24 leap days: 35064 days of 86400 seconds.
  EXPECT_EQ(kEpochShift, 3029529600u);
  // Unknown has a different mark on each side, 0x80000000 in the file and 0 in the record, so it
  // is translated and not shifted.
  EXPECT_EQ(RecordDate(0x80000000u), 0u);
  EXPECT_EQ(AppleSingleDate(0), 0x80000000u);
  // The larger values overflow 32 bits when shifted; the way back wraps again and restores them.
  for (std::uint32_t from_2000 : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x9A000000u}) {
    EXPECT_EQ(AppleSingleDate(RecordDate(from_2000)), from_2000);
  }
  EXPECT_EQ(AppleSingleDate(3029529600u + 86400u), 86400u);
}

TEST(AppleSingleDecodeTest, VersionOneWithEachHomeFileSystem) {
  const std::string mac_dates = Be32(0xB0000000) + Be32(0xB0000001) + Be32(0) + Be32(0);
  for (const char* name : {"Macintosh", "ProDOS", "MS-DOS", "Unix", "VAX VMS"}) {
    const bool macintosh = std::string(name) == "Macintosh";
    // Each home file system lays out its file information its own way.
    const std::string info = macintosh ? mac_dates : std::string(name) == "MS-DOS" ? Bytes(6, 1) : Bytes(16, 2);
    const std::string file = AppleSingleFileOf({{1, "data"}, {7, info}, {9, Bytes(16, 3)}}, 0x00010000,
                                               HomeName(name), 0x00051600);
    const Decoded d = Decode(file);
    ASSERT_EQ(d.status, 0) << name;
    EXPECT_EQ(d.contents.version, 1u);
    EXPECT_EQ(d.contents.data_fork.length, 4u);
    // The Macintosh file information counts from 1904 already.
    EXPECT_EQ(d.contents.info.created, macintosh ? 0xB0000000u : 0u) << name;
    EXPECT_EQ(d.contents.info.modified, macintosh ? 0xB0000001u : 0u) << name;
  }
  const std::string dos_magic =
      AppleSingleFileOf({{1, "data"}}, 0x00010000, HomeName("MS-DOS"), 0x00051607);
  EXPECT_EQ(Decode(dos_magic).status, 0) << "version 1 is known by its version and home file system";
  // The name must be one of the known ones and is compared with its case, so "macintosh" fails.
  EXPECT_EQ(Decode(AppleSingleFileOf({{1, "x"}}, 0x00010000, HomeName("OS/2"))).status, 1);
  EXPECT_EQ(Decode(AppleSingleFileOf({{1, "x"}}, 0x00010000, HomeName("macintosh"))).status, 1);
  EXPECT_EQ(Decode(AppleSingleFileOf({{7, Bytes(12, 1)}}, 0x00010000, HomeName("Macintosh"))).status, 1)
      << "Macintosh file information is 16 bytes";
}

TEST(AppleSingleDecodeTest, FilesThatDoNotHoldTogetherAreRefused) {
  struct Case {
    const char* what;
    std::string file;
    std::uint16_t status;
  };
  std::string huge_count = AppleSingleFileOf({{1, "data"}});
  // Bytes 24 and 25 hold the number of entries, after the magic number, the version and the 16
  // filler bytes. The file then claims 65535 entries while it holds one.
  huge_count[24] = '\xFF';
  huge_count[25] = '\xFF';
  std::string nonzero_filler(16, '\0');
  nonzero_filler[15] = 1;
  // A file too short for the 26 header bytes gives 24, one that contradicts itself gives 1. The
  // offset 30 plus 0xFFFFFFF0 would wrap to 14 in 32 bits and seem to lie inside the file. Entries
  // that the record does not use are checked as well, and a file with no entries is valid.
  const Case cases[] = {
      {"empty", "", 24},
      {"under 26 bytes", AppleSingleFileOf({}).substr(0, 25), 24},
      {"the magic number with a non-zero filler", AppleSingleFileOf({{1, "x"}}, 0x00020000, nonzero_filler), 1},
      {"another magic number", AppleSingleFileOf({{1, "x"}}, 0x00020000, std::string(16, '\0'), 0x00051607), 1},
      {"a huge entry count", huge_count, 1},
      {"a data fork offset past the end", AppleSingleFileOf({{1, "data", 5000}}), 1},
      {"a data fork running past the end", AppleSingleFileOf({{1, "data", -1, 5}}), 1},
      {"a resource fork offset past the end", AppleSingleFileOf({{2, "rsrc", 0xFFFFFFFF}}), 1},
      {"offset plus length beyond 32 bits", AppleSingleFileOf({{2, "rsrc", 30, 0xFFFFFFF0}}), 1},
      {"an unused entry outside the file", AppleSingleFileOf({{1, "x"}, {4, "c", 1, 0x10000}}), 1},
      {"an icon of 255 bytes", AppleSingleFileOf({{5, Bytes(255, 1)}}), 1},
      {"dates of 12 bytes", AppleSingleFileOf({{8, Bytes(12, 1)}}), 1},
      {"Finder information of 20 bytes", AppleSingleFileOf({{9, Bytes(20, 1)}}), 1},
      {"no entries", AppleSingleFileOf({}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.file).status, c.status) << c.what;
}

TEST(AppleSingleDecodeTest, TheRealNameIsBounded) {
  const Decoded long_name = Decode(AppleSingleFileOf({{3, std::string(5000, 'n')}}));
  ASSERT_EQ(long_name.status, 0);
  EXPECT_EQ(long_name.contents.real_name, std::string(kLongestRealName, 'n'));
  // The length 9 is given because the text would otherwise stop at its zero byte. The decoder ends
  // the name there, at "Name".
  const Decoded with_zero = Decode(AppleSingleFileOf({{3, std::string("Name\0rest", 9)}}));
  EXPECT_EQ(with_zero.contents.real_name, "Name");
  const Decoded twice = Decode(AppleSingleFileOf({{3, "First"}, {3, "Second"}}));
  EXPECT_EQ(twice.contents.real_name, "First") << "the first entry of an id counts";
}

}  // namespace
}  // namespace po::vim::test
