// SHELVER's resource file: the loader's results, the lookups, damaged
// files and the file the build writes.

#include "archiver/resource_file.h"

#include <gtest/gtest.h>

#include "archiver/resource_texts.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

using namespace resource_result;

// Groups whose texts name their place: "g1t25" is text 25 of group 1.
std::vector<std::vector<std::string>> NamedGroups(int count) {
  std::vector<std::vector<std::string>> groups(static_cast<std::size_t>(count));
  for (int g = 0; g < count; ++g) {
    for (int t = 0; t < 40; ++t) groups[g].push_back("g" + std::to_string(g) + "t" + std::to_string(t));
  }
  groups[0][0] = std::string(kResourceVersion);
  return groups;
}

void PutWordAt(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

class ResourceFileTest : public ::testing::Test {
 protected:
  int LoadBytes(const std::string& bytes, int kind = kShelverResourceKind) {
    dir_.WriteFile("TEST.RI", bytes);
    return file_.Load(dir_.File("TEST.RI"), kind);
  }

  test::TempDir dir_;
  ResourceFile file_;
};

TEST_F(ResourceFileTest, NumbersSelectTheCommonGroupOrTheKindsGroups) {
  ASSERT_EQ(LoadBytes(EncodeResourceFile(NamedGroups(6))), kLoaded);
  EXPECT_EQ(file_.Get(800), "g3t32");
  EXPECT_EQ(file_.Get(281), "g1t25");
  EXPECT_EQ(file_.Get(539), "g2t27");
  EXPECT_EQ(file_.Get(7), "g0t7");
  // Past the kind's groups, or past a group's texts: nothing.
  EXPECT_EQ(file_.Get(1024), "");
  EXPECT_EQ(file_.Get(256 + 200), "");
  // Kind 2 loads groups 5 and 6: the file has 6 groups, so it is short.
  EXPECT_EQ(LoadBytes(EncodeResourceFile(NamedGroups(6)), 2), kDamaged);
  EXPECT_EQ(LoadBytes(EncodeResourceFile(NamedGroups(7)), 2), kLoaded);
  EXPECT_EQ(file_.Get(256 + 3), "g5t3");
  EXPECT_EQ(file_.Get(512 + 3), "g6t3");
}

TEST_F(ResourceFileTest, LoaderResults) {
  EXPECT_EQ(file_.Load(dir_.File("MISSING.RI"), kShelverResourceKind), kNotFound);
  EXPECT_EQ(LoadBytes(""), kNotFound);
  auto wrong_version = NamedGroups(4);
  wrong_version[0][0] = std::string("\x04\x00\x00\x00\x02", 5);
  EXPECT_EQ(LoadBytes(EncodeResourceFile(wrong_version)), kWrongVersion);
  EXPECT_FALSE(file_.loaded());
  EXPECT_EQ(file_.Get(281), "");
  // Fewer groups than the kind's last, and exactly as many (its last group
  // would be the one past the size table).
  EXPECT_EQ(LoadBytes(EncodeResourceFile(NamedGroups(3))), kDamaged);
  EXPECT_EQ(LoadBytes(EncodeResourceFile(NamedGroups(4))), kLoaded);
  // An unknown kind selects no groups.
  EXPECT_EQ(LoadBytes(EncodeResourceFile(NamedGroups(4)), 5), kDamaged);
}

TEST_F(ResourceFileTest, DamagedFilesAreRefused) {
  const std::string good = EncodeResourceFile(NamedGroups(4));
  const std::size_t group0 = 8 + 2 * 4;
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut in the header", good.substr(0, 7)});
  cases.push_back({"cut in the size table", good.substr(0, 12)});
  cases.push_back({"cut in a group", good.substr(0, good.size() - 3)});
  std::string many = good;
  PutWordAt(many, 6, 257);
  cases.push_back({"more than 256 groups", many});
  std::string big = good;
  PutWordAt(big, 8 + 2 * 2, 0xFFFF);
  cases.push_back({"a size past the file", big});
  std::string outside = good;
  PutWordAt(outside, group0 + 2, 0xF000);
  cases.push_back({"an offset outside its group", outside});
  std::string into_table = good;
  PutWordAt(into_table, group0 + 2, 1);
  cases.push_back({"an offset into the table", into_table});
  std::string unterminated = good;
  unterminated.back() = 'x';  // the last text of group 3 loses its zero
  cases.push_back({"a text without its zero", unterminated});
  std::string no_version = EncodeResourceFile({{}, {"a"}, {"b"}, {"c"}});
  cases.push_back({"an empty common group", no_version});
  for (const Case& c : cases) {
    EXPECT_EQ(LoadBytes(c.bytes), kDamaged) << c.what;
    EXPECT_FALSE(file_.loaded()) << c.what;
  }
}

TEST(ResourceTextTest, ErrorTexts) {
  EXPECT_EQ(ResourceErrorText(kNotFound), "R0002  Resource file not found.");
  EXPECT_EQ(ResourceErrorText(kNoMemory), "R0001  Insufficient memory to load resource file.");
  EXPECT_EQ(ResourceErrorText(kWrongVersion), "R0003  Resource file version incorrect.");
  EXPECT_EQ(ResourceErrorText(kDamaged), "R0004  Resource file corrupted.");
  EXPECT_EQ(ResourceErrorText(kLoaded), "");
}

// The file the build puts beside the program holds every text SHELVER
// reads, the same as those built in.
TEST(ResourceTextTest, TheBuiltFileHoldsEveryUsedText) {
  ResourceFile built;
  ASSERT_EQ(built.Load(std::string(PO_BIN_DIR) + "/SHELVER.RI", kShelverResourceKind), kLoaded);
  for (std::uint16_t number : UsedTextNumbers()) {
    EXPECT_FALSE(BuiltInText(number).empty()) << number;
    EXPECT_EQ(built.Get(number), BuiltInText(number)) << number;
  }
  EXPECT_EQ(built.Get(539), "AM");
  EXPECT_EQ(built.Get(540), "PM");
}

TEST(ResourceTextTest, WithoutTheFileTheBuiltInTextsServeAfterItsErrorLine) {
  test::TempDir dir;
  ResourceTexts texts(dir.File("SHELVER.RI"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(texts.Get(540), "PM");
  EXPECT_EQ(texts.Get(539), "AM");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "R0002  Resource file not found.\n");
  EXPECT_EQ(texts.load_result(), kNotFound);
}

}  // namespace
}  // namespace po::archiver
