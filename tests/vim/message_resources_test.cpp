// The message resource file: the one the build places beside this test
// program, and damaged ones found in a program directory of the test's
// choosing.

#include "vim/message_resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error_text.h"
#include "tests/support/program_directory_env.h"
#include "tests/support/scoped_working_directory.h"
#include "tests/support/temp_dir.h"
#include "vim/configured_names.h"
#include "vim/resource_writer.h"

namespace po::vim {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::ProgramDirectoryEnv;
using test::ScopedWorkingDirectory;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small file of version `version` with a few texts.
Bytes SmallFile(const std::string& version = "1.03") {
  ResourceFileWriter writer;
  writer.Set(0, "all well");
  writer.Set(28 + 15, "no database");
  writer.Set(80, version);
  return *writer.Bytes();
}

class MessageResourcesTest : public ::testing::Test {
 protected:
  ~MessageResourcesTest() override {
    FreeMessageResources();
    LoadConfiguredNames();
  }

  // Loads `bytes` as vimmsg.ri of a program directory of its own.
  VimStatus LoadBytes(const Bytes& bytes) {
    WriteBytes(dir_.File("vimmsg.ri"), bytes);
    return LoadFromProgramDirectory();
  }
  VimStatus LoadFromProgramDirectory() {
    ProgramDirectoryEnv env(CurrentEnv(), dir_.path() + "/");
    ScopedEnv scoped(&env);
    return LoadMessageResources(kResourceFileName);
  }

  test::TempDir dir_;
};

TEST_F(MessageResourcesTest, TheBuiltFileReadsBackWithEveryText) {
  ASSERT_EQ(LoadMessageResources(kResourceFileName), 0u);
  EXPECT_STREQ(GetResourceTextById(0x1001), "1.03");
  for (std::uint32_t code = 0; code <= status::kLastCode; ++code) {
    const char* text = GetResourceText(code);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_GT(std::strlen(text), 0u) << code;
  }
  EXPECT_STREQ(GetResourceText(0), "success");
  EXPECT_STREQ(GetResourceText(22), "open failure");
  for (int code = 0; code >= -51; --code) {
    ASSERT_NE(GetResourceText(28 - code), nullptr) << code;
    EXPECT_EQ(GetResourceText(28 - code), EngineErrorText(static_cast<EngineError>(code))) << code;
    EXPECT_EQ(GetResourceTextById(0x1000 + code), GetResourceText(28 - code)) << code;
  }
  EXPECT_STREQ(GetResourceText(43), "can't open database");
  EXPECT_STREQ(GetResourceTextById(0x1000 - 15), "can't open database");

  LoadConfiguredNames();
  const ConfiguredName names[] = {ConfiguredName::kMailSystem, ConfiguredName::kTextItemTitle,
                                  ConfiguredName::kClient,     ConfiguredName::kMessageLog,
                                  ConfiguredName::kDrafts,     ConfiguredName::kAdministrator,
                                  ConfiguredName::kTrash};
  const std::uint32_t ids[] = {0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100a, 0x100b};
  for (std::size_t i = 0; i < 7; ++i) {
    ASSERT_NE(GetResourceTextById(ids[i]), nullptr) << ids[i];
    EXPECT_STREQ(GetResourceTextById(ids[i]), DefaultConfiguredName(names[i]));
    EXPECT_STREQ(ConfiguredNameText(names[i]), DefaultConfiguredName(names[i]));
  }
  EXPECT_STREQ(ConfiguredNameText(ConfiguredName::kClient), "Tarnwick VIM 2.00");
}

TEST_F(MessageResourcesTest, IsReadFromTheProgramsDirectoryNeverFromTheCurrentOne) {
  // A file of another version in the current directory is not looked at.
  WriteBytes(dir_.File("vimmsg.ri"), SmallFile("1.02"));
  {
    ScopedWorkingDirectory here(dir_.path());
    ASSERT_EQ(LoadMessageResources(kResourceFileName), 0u);
    EXPECT_STREQ(GetResourceText(0), "success");
  }
  // The program's directory is where the file is found.
  ASSERT_EQ(LoadBytes(SmallFile()), 0u);
  EXPECT_STREQ(GetResourceText(0), "all well");
  EXPECT_STREQ(GetResourceTextById(0x1000 - 15), "no database");
  // Not found there, even when the current directory has one: 22.
  test::TempDir empty;
  ProgramDirectoryEnv env(CurrentEnv(), empty.path() + "/");
  ScopedEnv scoped(&env);
  ScopedWorkingDirectory here(dir_.path());
  EXPECT_EQ(LoadMessageResources(kResourceFileName), MakeVimStatus(status::kOpenFailure));
  EXPECT_EQ(GetResourceText(0), nullptr);
}

TEST_F(MessageResourcesTest, AnotherVersionIsRefusedAndTheDefaultsStand) {
  for (const char* version : {"1.02", "1.03 ", "1.0", ""}) {
    EXPECT_EQ(LoadBytes(SmallFile(version)), MakeVimStatus(status::kUnsupportedVersion)) << version;
    EXPECT_EQ(GetResourceText(0), nullptr);
  }
  ResourceFileWriter no_version;
  no_version.Set(0, "all well");
  EXPECT_EQ(LoadBytes(*no_version.Bytes()), MakeVimStatus(status::kUnsupportedVersion));
  LoadConfiguredNames();
  EXPECT_STREQ(ConfiguredNameText(ConfiguredName::kTrash), "Trash");
}

TEST_F(MessageResourcesTest, ANameTheFileLacksKeepsItsDefaultAndNoNameKeepsMoreThan127Characters) {
  ResourceFileWriter writer;
  writer.Set(80, "1.03");
  writer.Set(80 + (0x1009 - 0x1001), "Entwurf");
  writer.Set(80 + (0x100a - 0x1001), std::string(200, 'A'));
  ASSERT_EQ(LoadBytes(*writer.Bytes()), 0u);
  LoadConfiguredNames();
  EXPECT_STREQ(ConfiguredNameText(ConfiguredName::kDrafts), "Entwurf");
  EXPECT_EQ(std::string(ConfiguredNameText(ConfiguredName::kAdministrator)), std::string(127, 'A'));
  // Ids past the table's end have no text: 0x100b is beyond it.
  EXPECT_EQ(GetResourceTextById(0x100b), nullptr);
  EXPECT_STREQ(ConfiguredNameText(ConfiguredName::kTrash), "Trash");
  // Entries below the highest one got empty texts from the writer: an
  // empty text is a text the file has.
  EXPECT_STREQ(GetResourceTextById(0x1002), "");
  EXPECT_STREQ(ConfiguredNameText(ConfiguredName::kMailSystem), "");
}

TEST_F(MessageResourcesTest, HeadersThatDoNotHoldAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint16_t status;
  };
  Bytes huge_count(8, 0);
  StoreLe16(huge_count.data() + 6, 0xFFFF);
  huge_count.resize(200, 0);
  Bytes sizes_short(8, 0);
  StoreLe16(sizes_short.data() + 6, 3);
  sizes_short.push_back(10);
  Bytes past_end = SmallFile();
  StoreLe16(past_end.data() + 8, static_cast<std::uint16_t>(LoadLe16(past_end.data() + 8) + 1000));
  Bytes no_groups(8, 0);
  const Case cases[] = {
      {"empty", {}, status::kOpenFailure},
      {"short header", Bytes(5, 0), status::kOpenFailure},
      {"huge group count", huge_count, status::kReadFailure},
      {"short group sizes", sizes_short, status::kReadFailure},
      {"sizes past its end", past_end, status::kReadFailure},
      {"no groups", no_groups, status::kUnsupportedVersion},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadBytes(c.bytes), MakeVimStatus(c.status)) << c.what;
    EXPECT_EQ(GetResourceText(0), nullptr) << c.what;
  }
}

TEST_F(MessageResourcesTest, AFileOf65536BytesOrMoreIsRefused) {
  // Version at 80 and one long text at 0: 257 bytes besides the text.
  ResourceFileWriter writer;
  writer.Set(80, "1.03");
  writer.Set(0, std::string(65535 - 257, 'x'));
  Bytes largest = *writer.Bytes();
  ASSERT_EQ(largest.size(), 65535u);
  ASSERT_EQ(LoadBytes(largest), 0u);
  EXPECT_EQ(std::strlen(GetResourceText(0)), 65535u - 257);

  Bytes too_large = largest;
  too_large.push_back(0);
  StoreLe16(too_large.data() + 8, static_cast<std::uint16_t>(LoadLe16(too_large.data() + 8) + 1));
  EXPECT_EQ(LoadBytes(too_large), MakeVimStatus(status::kReadFailure));

  // Sizes that add up past 65,535 in 16-bit steps.
  Bytes two_groups(12, 0);
  StoreLe16(two_groups.data() + 6, 2);
  StoreLe16(two_groups.data() + 8, 0xFFF0);
  StoreLe16(two_groups.data() + 10, 0x20);
  EXPECT_EQ(LoadBytes(two_groups), MakeVimStatus(status::kReadFailure));

  writer.Set(1, "y");  // one more text than fits
  EXPECT_FALSE(writer.Bytes().has_value());
}

TEST_F(MessageResourcesTest, DamagedGroupsGiveNoText) {
  // Group 0: entries 0 (text "zero"), 1 (text "one") and 80 (the version).
  ResourceFileWriter writer;
  writer.Set(0, "zero");
  writer.Set(1, "one");
  writer.Set(80, "1.03");
  const Bytes good = *writer.Bytes();
  const std::uint32_t group = 10;  // 8 + 2 x 1 group
  const std::uint32_t group_size = LoadLe16(good.data() + 8);
  const std::uint32_t table_end = LoadLe16(good.data() + group);
  ASSERT_EQ(table_end, 81u * 2);

  auto with_offset = [&](std::uint32_t entry, std::uint32_t offset) {
    Bytes bytes = good;
    StoreLe16(bytes.data() + group + 2 * entry, static_cast<std::uint16_t>(offset));
    return bytes;
  };
  // An offset at or past the group's end, or into the offset table.
  for (std::uint32_t offset : {group_size, group_size + 10, 0xFFFFu, 0u, 2u, table_end - 1}) {
    ASSERT_EQ(LoadBytes(with_offset(1, offset)), 0u) << offset;
    EXPECT_EQ(GetResourceText(1), nullptr) << offset;
    EXPECT_STREQ(GetResourceText(0), "zero");
  }
  // A text without its zero inside the group: the version's zero is the
  // group's last byte; drop it from the group (the file keeps it).
  Bytes unterminated = good;
  StoreLe16(unterminated.data() + group + 2 * 1, static_cast<std::uint16_t>(group_size - 1));
  unterminated.back() = 'x';
  EXPECT_EQ(LoadBytes(unterminated), MakeVimStatus(status::kUnsupportedVersion));
  // A first offset that claims a longer table than the group has: past the
  // first text no entry is read, and a table past the group gives nothing.
  Bytes short_table = with_offset(0, 4);  // the table ends at entry 2
  EXPECT_EQ(LoadBytes(short_table), MakeVimStatus(status::kUnsupportedVersion));
  Bytes long_table = with_offset(0, group_size + 2);
  EXPECT_EQ(LoadBytes(long_table), MakeVimStatus(status::kUnsupportedVersion));

  ASSERT_EQ(LoadBytes(good), 0u);
  // Entries past the table, groups past the file, engine codes outside 0 to
  // -51: no text, and never another entry's.
  EXPECT_EQ(GetResourceText(81), nullptr);
  EXPECT_EQ(GetResourceText(256), nullptr);
  EXPECT_EQ(GetResourceText(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(GetResourceTextById(0x1000 - 52), nullptr);
  EXPECT_EQ(GetResourceTextById(0), nullptr);
  EXPECT_EQ(GetResourceTextById(0xFFFFFFFFu), nullptr);
  EXPECT_STREQ(GetResourceTextById(0x1000 - 51), "");
}

}  // namespace
}  // namespace po::vim
