// SHELVER's way out: the exit code the process keeps, and what a fatal end
// leaves of the run's database files.

#include "archiver/quit_program.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "archiver/archiver_state.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/fatal_end.h"
#include "tests/archiver/files_test_fixture.h"

namespace po::archiver {
namespace {

TEST(QuitProgramTest, TheProcessKeepsTheCodesLowByte) {
  EXPECT_EQ(ProcessExitCode(-1), 255);
  EXPECT_EQ(ProcessExitCode(-2), 254);
  EXPECT_EQ(ProcessExitCode(2), 2);
}

using QuitProgramRunTest = test::ArchiverTest;

// A fatal end in the middle of an update of both files, as the program
// meets it: the engine's message, QuitProgram, and the steps at the top.
TEST_F(QuitProgramRunTest, AFatalEndAbandonsBothFilesUnwritten) {
  Build(0);
  std::filesystem::copy_file(Path("dirvault"), Path("USR00001"));
  const std::string post_office_before = dir_.ReadFile("dirvault");
  const std::string mailbox_before = dir_.ReadFile("USR00001");
  ArchiverState state;
  OpenDirvault(state.post_office_file);
  OpenFile(state.mailbox_file, "USR00001", 1);
  SetQuitFunction(QuitProgram);
  int code = 0;
  ::testing::internal::CaptureStdout();
  try {
    LockDbFile(state.post_office_file);
    LockDbFile(state.mailbox_file);
    WriteDbLong(state.post_office_file, 66, 12345);
    WriteDbLong(state.mailbox_file, 66, 54321);
    EndProgram("Page table full.\n", 1);
  } catch (const ShelverQuit& quit) {
    code = quit.exit_code;
  }
  ReleaseRun(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Page table full.\n");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(dir_.ReadFile("dirvault"), post_office_before);
  EXPECT_EQ(dir_.ReadFile("USR00001"), mailbox_before);
  for (const DbFileObject* file : {&state.post_office_file, &state.mailbox_file}) {
    EXPECT_EQ(file->handle, kNoHandle);
    EXPECT_EQ(file->lock_state, kUnlocked);
  }
  EXPECT_TRUE(AnotherStationCanLock("dirvault"));
  EXPECT_TRUE(AnotherStationCanLock("USR00001"));
  for (const CachePage& page : ThePageCache().pages()) EXPECT_EQ(page.owner, -1);
}

}  // namespace
}  // namespace po::archiver
