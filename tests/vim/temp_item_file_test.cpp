// Temporary item files: the first free number from 4321 on, made only
// where nothing of that name exists, readable by this user alone.

#include "vim/temp_item_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/scoped_working_directory.h"
#include "tests/support/temp_dir.h"

namespace po::vim {
namespace {

class TempItemFileTest : public ::testing::Test {
 protected:
  // lstat looks at the name itself and does not follow a link, so a link whose target is missing
  // still counts as existing.
  bool Exists(const std::string& name) const {
    struct stat st;
    return ::lstat(dir_.File(name).c_str(), &st) == 0;
  }

  test::TempDir dir_;
  // CreateTempItemFile is given no directory, so the tests make dir_ the working directory. This
  // member must stay below dir_: its initialiser reads dir_.path(), and it is destroyed first,
  // while the directory object still exists.
  test::ScopedWorkingDirectory here_{dir_.path()};
};

TEST_F(TempItemFileTest, TheFirstFreeNumberIsMadePrivateAndDeletedAgain) {
  char name[kTempItemNameSize];
  std::int32_t number = 0;
  ASSERT_EQ(CreateTempItemFile(name, &number), 0);
  EXPECT_EQ(number, 4321);
  EXPECT_STREQ(name, "vim04321.tmp");
  struct stat st;
  ASSERT_EQ(::stat(dir_.File(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(DeleteTempItemFile(number), kDosOk);
  EXPECT_FALSE(Exists("vim04321.tmp"));
}

TEST_F(TempItemFileTest, AnExistingFileOrLinkIsSkippedUntouched) {
  dir_.WriteFile("vim04321.tmp", "someone's data");
  // A link to where the next file would be written must not be followed.
  ASSERT_EQ(::symlink(dir_.File("target").c_str(), dir_.File("vim04322.tmp").c_str()), 0);
  // A name that differs only in case takes its number too. With a file at 4321, a link at 4322 and
  // this one at 4323, the first free number is 4324.
  dir_.WriteFile("VIM04323.TMP", "another case");
  char name[kTempItemNameSize];
  std::int32_t number = 0;
  ASSERT_EQ(CreateTempItemFile(name, &number), 0);
  EXPECT_EQ(number, 4324);
  EXPECT_STREQ(name, "vim04324.tmp");
  EXPECT_EQ(dir_.ReadFile("vim04321.tmp"), "someone's data");
  EXPECT_FALSE(Exists("target"));
  EXPECT_EQ(dir_.ReadFile("VIM04323.TMP"), "another case");
}

TEST_F(TempItemFileTest, AllNumbersTakenGivesOne) {
  char name[kTempItemNameSize];
  std::int32_t number = 0;
  // Nothing is deleted between the rounds, so each call has to move on to the next number until
  // the range is used up.
  for (std::int32_t n = kFirstTempItemNumber; n <= kLastTempItemNumber; ++n) {
    ASSERT_EQ(CreateTempItemFile(name, &number), 0);
    EXPECT_EQ(number, n);
  }
  // No successful call gives -7, so finding it afterwards shows that a failing call leaves the
  // caller's number alone.
  number = -7;
  EXPECT_EQ(CreateTempItemFile(name, &number), 1);
  EXPECT_EQ(number, -7);
  EXPECT_FALSE(Exists("vim04400.tmp"));
}

}  // namespace
}  // namespace po::vim
