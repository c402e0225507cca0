// SHELVER's private scratch directory and the write test of the temporary
// directory.

#include "archiver/scratch_directory.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

namespace fs = std::filesystem;

// The host path of a DOS directory name, without its trailing separator.
std::string HostOf(const std::string& dos_name) {
  std::string path = CurrentEnv()->HostPath(dos_name).value_or("");
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

TEST(ScratchDirectoryTest, WriteTestLeavesAPrivateEmptyDirectory) {
  test::TempDir temp;
  ScratchDirectory scratch;
  ASSERT_EQ(TestTempDirectory(scratch, temp.path() + "\\"), 0);
  const std::string made = HostOf(scratch.path());
  ASSERT_TRUE(fs::is_directory(made));
  struct stat st;
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(made));  // the probe is gone
  EXPECT_EQ(fs::path(made).filename().string().rfind("SHELVER.", 0), 0u);
  EXPECT_EQ(ScratchFileName(scratch.path(), 0), scratch.path() + "SEG00000");
  EXPECT_EQ(ScratchFileName(scratch.path(), 42), scratch.path() + "SEG00042");
  // Files left in it go with it.
  temp.WriteFile(fs::path(made).filename().string() + "/SEG00001", "x");
  scratch.Remove();
  EXPECT_TRUE(fs::is_empty(temp.path()));
  EXPECT_EQ(scratch.path(), "");
}

TEST(ScratchDirectoryTest, WriteTestFailures) {
  test::TempDir temp;
  ScratchDirectory scratch;
  EXPECT_EQ(TestTempDirectory(scratch, temp.File("missing") + "\\"), 1);
  EXPECT_EQ(scratch.path(), "");
  FaultEnv env(CurrentEnv());
  ScopedEnv scoped(&env);
  env.FailAlways(FaultOp::kWrite, kDosDiskFull);
  EXPECT_EQ(TestTempDirectory(scratch, temp.path() + "\\"), 1);
  EXPECT_EQ(scratch.path(), "");
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace po::archiver
