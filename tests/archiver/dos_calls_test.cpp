// SHELVER's DOS calls: their retries and the way out when they run out.

#include "archiver/files/dos_calls.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "archiver/files/fatal_end.h"
#include "archiver/quit_program.h"
#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

class DosCallsTest : public ::testing::Test {
 protected:
  // The program's own way out, as the start-up installs it.
  DosCallsTest() {
    dir_.WriteFile("DATA", "0123456789");
    env_.PinClock(LocalTime{});
    SetQuitFunction(QuitProgram);
  }
  ~DosCallsTest() override { SetQuitFunction(nullptr); }

  test::TempDir dir_;
  FaultEnv env_{CurrentEnv()};
  ScopedEnv scoped_{&env_};
};

TEST_F(DosCallsTest, ReadsRefusedByAnotherStationsLockAreTriedAgain) {
  DosHandle file(DosOpen(dir_.File("DATA"), kOpenReadOnly));
  ASSERT_NE(file.get(), kNoHandle);
  char buffer[4] = {};
  env_.FailNth(FaultOp::kRead, 1, kDosAccessDenied, 3);
  EXPECT_EQ(DosRead(file.get(), 4, buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(env_.TenthsWaited(), 3);
  // Other errors are not tried again; 200 refusals give up.
  env_.FailNth(FaultOp::kRead, 1, kDosReadFault);
  EXPECT_EQ(DosRead(file.get(), 4, buffer), 0u);
  EXPECT_EQ(LastDosError(), kDosReadFault);
  env_.FailAlways(FaultOp::kRead, kDosAccessDenied);
  EXPECT_EQ(DosRead(file.get(), 4, buffer), 0u);
  EXPECT_EQ(env_.Calls(FaultOp::kRead), 3 + 1 + 1 + kDosTries);
}

// Seeks and tells between two transfers cost no system call; every read
// starts where the caller put the position, a failed one included.
TEST_F(DosCallsTest, TheLayerKnowsThePositionOfTheFilesItOpened) {
  DosHandle file(DosOpen(dir_.File("DATA"), kOpenReadOnly));
  ASSERT_NE(file.get(), kNoHandle);
  char buffer[4] = {};
  DosSeek(file.get(), 9);
  DosSeek(file.get(), 2);
  EXPECT_EQ(DosTell(file.get()), 2u);
  EXPECT_EQ(env_.Calls(FaultOp::kSeek), 0);
  ASSERT_EQ(DosRead(file.get(), 3, buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(DosTell(file.get()), 5u);
  ASSERT_EQ(DosRead(file.get(), 2, buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "56");
  EXPECT_EQ(env_.Calls(FaultOp::kSeek), 1);
  env_.FailNth(FaultOp::kRead, 1, kDosReadFault);
  EXPECT_EQ(DosRead(file.get(), 2, buffer), 0u);
  EXPECT_EQ(DosTell(file.get()), 7u);
  ASSERT_EQ(DosRead(file.get(), 2, buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "78");
  EXPECT_EQ(DosFileSize(file.get()), 10u);
  EXPECT_EQ(DosTell(file.get()), 10u);
  EXPECT_EQ(DosRead(file.get(), 2, buffer), 0u);
}

// The system's seek is made by the transfer that follows it.
TEST_F(DosCallsTest, ASeekThatNeverWorksEndsTheProgram) {
  DosHandle file(DosOpen(dir_.File("DATA"), kOpenReadOnly));
  env_.FailAlways(FaultOp::kSeek, kDosGeneralFailure);
  testing::internal::CaptureStdout();
  try {
    DosSeek(file.get(), 512);
    EXPECT_EQ(DosTell(file.get()), 512u);
    std::uint8_t byte = 0;
    DosRead(file.get(), 1, &byte);
    ADD_FAILURE() << "DosRead returned";
  } catch (const ShelverQuit& quit) {
    EXPECT_EQ(quit.exit_code, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "database file cannot be accessed.\n");
  EXPECT_EQ(env_.Calls(FaultOp::kSeek), kDosTries);
}

TEST_F(DosCallsTest, ScratchFilesAreNewAndPrivate) {
  const FileHandle made = DosCreate(dir_.File("SEG00000"));
  ASSERT_NE(made, kNoHandle);
  EXPECT_TRUE(CurrentEnv()->OnlyOwnerMayRead(made));
  EXPECT_TRUE(DosClose(made));
  EXPECT_EQ(DosCreate(dir_.File("SEG00000")), kNoHandle);  // never over an existing file
  EXPECT_EQ(DosCreate(dir_.File("DATA")), kNoHandle);
  // A link planted under the name is not followed.
  ASSERT_EQ(::symlink(dir_.File("TARGET").c_str(), dir_.File("SEG00001").c_str()), 0);
  EXPECT_EQ(DosCreate(dir_.File("SEG00001")), kNoHandle);
  EXPECT_FALSE(CurrentEnv()->FileExists(dir_.File("TARGET")));
  EXPECT_TRUE(DosDelete(dir_.File("SEG00000")));
  EXPECT_TRUE(DosClose(kNoHandle));
}

}  // namespace
}  // namespace po::archiver
