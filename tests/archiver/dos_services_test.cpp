// SHELVER's file size query and name hash.

#include "archiver/dos_services.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/storage/name_hash.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

// These tests pin the archiver's name hash to known values and to the mail engine's hash, then
// check the file size query and the wildcard matching. The size tests build a small directory of
// files, a subdirectory and a link, and ask for sizes by exact name and by pattern. A result of 0
// covers every refusal as well as an empty file, so a caller cannot tell these apart from the size
// alone.
TEST(ArchiverHashTest, NameHashIsCaseBlindCcittFalse) {
  EXPECT_EQ(HashEntryName("abc"), 0xF508);
  EXPECT_EQ(HashEntryName("ABC"), 0xF508);
  EXPECT_EQ(HashEntryName(""), 0xFFFF);
  EXPECT_EQ(HashEntryName("123456789"), 0x29B1);
  // The view is 5 bytes long, but hashing stops at the embedded null, so "cd" has no effect.
  EXPECT_EQ(HashEntryName(std::string_view("ab\0cd", 5)), HashEntryName("ab"));
}

// Both engines must put a name in the same bucket of the name index.
TEST(ArchiverHashTest, AgreesWithTheMailEngine) {
  for (const char* name : {"Garcia Elena", "garcia elena", "O'Brien, Pat", "M\x81ller J\xFCrgen", "zz\xFF{}~", ""}) {
    EXPECT_EQ(HashEntryName(name), NameHash(name)) << name;
  }
}

TEST(ArchiverPathSizeTest, OnlyOneMatchingPlainFileHasASize) {
  test::TempDir dir;
  // 70000 does not fit in 16 bits; a size cut to a word would come back as 4464.
  dir.WriteFile("ONE.TWA", std::string(70000, 'x'));
  dir.WriteFile("two.twa", "ab");
  dir.WriteFile("EMPTY.TXT", "");
  ::mkdir(dir.File("SUB").c_str(), 0700);
  ::symlink(dir.File("ONE.TWA").c_str(), dir.File("LINK").c_str());
  struct Case {
    const char* name;
    std::uint32_t size;
  };
  // "*.TWA" gives 0 because case is ignored and it matches two files, while "O?E.*" matches one.
  // "S*" finds just the directory.
  for (const Case& c : {Case{"ONE.TWA", 70000}, Case{"one.twa", 70000}, Case{"O?E.*", 70000}, Case{"*.TWA", 0},
                        Case{"SUB", 0}, Case{"S*", 0}, Case{"EMPTY.TXT", 0}, Case{"MISSING", 0}, Case{"LINK", 0},
                        Case{"", 0}}) {
    EXPECT_EQ(PathFileSize(dir.path() + "/" + c.name), c.size) << c.name;
  }
  EXPECT_EQ(PathFileSize(dir.path() + "/NOSUCH/ONE.TWA"), 0u);
}

TEST(ArchiverPathSizeTest, WildcardsMatchAsDosNames) {
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_TRUE(WildcardMatch("a*b*c", "AxxBxxC"));
  EXPECT_FALSE(WildcardMatch("a*b*c", "AxxBxx"));
  // A question mark needs one character to match, whereas a star may match none.
  EXPECT_FALSE(WildcardMatch("?", ""));
  EXPECT_TRUE(WildcardMatch("*.?", "x.y"));
}

}  // namespace
}  // namespace po::archiver
