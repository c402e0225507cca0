/*
 * Checks the exact text that Log appends to the error log and the text that IoProblemText builds
 * for disk problems. The fixture puts a fault-injecting environment over the real one, so the date
 * in each line is pinned and a lock can be held against the writer, while the log is a real file
 * in a temporary directory. Where only the date stamp matters, Line is called directly; otherwise
 * the test compares the bytes that Write left on disk.
 */
#include "engine/files/log.h"

#include <gtest/gtest.h>

#include "engine/base/engine_error.h"
#include "engine/base/engine_profile.h"
#include "engine/session/session.h"
#include "platform/fault_env.h"
#include "tests/support/fatal_code.h"
#include "tests/support/forwarding_env.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

class LogTest : public ::testing::Test {
 protected:
  LogTest() : faults_(PosixEnv()), scoped_(&faults_), session_(dir_.path(), "", 0, 0) {
    faults_.PinClock(LocalTime{.year = 2005, .month = 3, .day = 14, .hour = 0, .minute = 5});
  }
  // The profile is set through a free function and outlives any fixture object, so it is put back
  // here for the tests that follow.
  ~LogTest() override { SetEngineProfile(EngineProfile::kTools); }

  std::string LogPath() const { return dir_.File(kErrorLogName); }

  // Order matters here: scoped_ points at faults_ and must be built after it and destroyed before
  // it, and session_ is built last, from the path of dir_ and with the pinned environment already
  // in place.
  test::TempDir dir_;
  FaultEnv faults_;
  ScopedEnv scoped_;
  Session session_;
};

TEST_F(LogTest, AppendsLinesByteForByte) {
  dir_.WriteFile(kErrorLogName, "earlier line\r\n");
  Log log(&session_, "ClientName", LogPath());
  // The stamp has no leading zeros except in the minutes: the year 2005 gives "5" and 00:05 gives
  // "12:05AM". An empty client name still keeps its comma and space, so the fields stay in place.
  log.SetUser("ALICE");
  log.Write("first\r\n");
  Log tool_log(&session_, "", LogPath());
  tool_log.SetUser("BOB SMITH");
  tool_log.Write("second\r\n");
  EXPECT_EQ(dir_.ReadFile(kErrorLogName),
            "earlier line\r\n"
            "3/14/5 12:05AM ALICE, ClientName, first\r\n"
            "3/14/5 12:05AM BOB SMITH, , second\r\n");
}

TEST_F(LogTest, IsNeverCreated) {
  Log log(&session_, "", LogPath());
  // Write only appends to a log that already exists. With no file there, the line is dropped
  // without an error.
  log.Write("lost\r\n");
  EXPECT_FALSE(faults_.FileExists(LogPath()));
}

TEST_F(LogTest, WaitsForAnotherStationsLockAndFailsAfterTheRetries) {
  dir_.WriteFile(kErrorLogName, "");
  Log log(&session_, "", LogPath());
  // The retries outlast a hold of 5 but not one of 1000, so the first Write is merely late and the
  // second ends in a fatal code.
  faults_.HoldLock(0, 5);
  log.Write("late\r\n");
  EXPECT_EQ(dir_.ReadFile(kErrorLogName), "3/14/5 12:05AM , , late\r\n");

  faults_.HoldLock(0, 1000);
  EXPECT_EQ(test::FatalCode([&] { log.Write("never\r\n"); }), err::kLockFailed);
  faults_.ClearFaults();
  // The failed Write left no partial line behind, and the same Log object can be used again once
  // the lock is gone.
  log.Write("after\r\n");
  EXPECT_EQ(dir_.ReadFile(kErrorLogName), "3/14/5 12:05AM , , late\r\n3/14/5 12:05AM , , after\r\n");
}

TEST_F(LogTest, NoonIsPmAndMidnightIsTwelveAm) {
  faults_.PinClock(LocalTime{.year = 1998, .month = 7, .day = 7, .hour = 12, .minute = 0});
  Log log(&session_, "", "");
  EXPECT_EQ(log.Line("x"), "7/7/98 12:00PM , , x");
}

// A clock that passes midnight after its first reading.
class MidnightEnv : public test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  LocalTime Now() override {
    // Only the first reading falls in the old year. A line built from two readings would join
    // 12/31/98 to 12:00AM, which is almost a day too early.
    if (readings_++ == 0) {
      return LocalTime{.year = 1998, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59, .hundredths = 99};
    }
    return LocalTime{.year = 1999, .month = 1, .day = 1};
  }

 private:
  int readings_ = 0;
};

TEST_F(LogTest, DateAndTimeComeFromOneReadingOfTheClock) {
  MidnightEnv midnight(&faults_);
  ScopedEnv use(&midnight);
  Log log(&session_, "", "");
  EXPECT_EQ(log.Line("x"), "12/31/98 11:59PM , , x");
}

TEST(IoProblemTextTest, HasTheEngineProfilesLineForms) {
  IoProblem p;
  p.severity = IoSeverity::kWarning;
  p.operation = IoOperation::kRead;
  p.file_name = "dirvault";
  // The offset and the OS error are printed in hexadecimal without a prefix (0x400 as "400", 0x21
  // as "21"), while the tries are decimal.
  p.offset = 0x400;
  p.tries = 3;
  p.os_error = 0x21;
  SetEngineProfile(EngineProfile::kTools);
  EXPECT_EQ(IoProblemText(p), "NFT WARNING: Reading  dirvault offset 400 tried 3\r\n");
  SetEngineProfile(EngineProfile::kVim);
  EXPECT_EQ(IoProblemText(p), "NFT WARNING: Reading  dirvault offset 400 tried 3 (OS error = 21)\r\n");
  // With the kVim profile a zero OS error drops the bracketed part but keeps the space before the
  // line end; the kTools form has no such space.
  p.os_error = 0;
  EXPECT_EQ(IoProblemText(p), "NFT WARNING: Reading  dirvault offset 400 tried 3 \r\n");
  p.severity = IoSeverity::kError;
  p.operation = IoOperation::kVerify;
  p.file_name = "usr12";
  p.offset = 0x1A00;
  p.tries = 20;
  EXPECT_EQ(IoProblemText(p), "NFT ERROR: Verifying  usr12 offset 1a00 tried 20 \r\n");
  p.operation = IoOperation::kWrite;
  SetEngineProfile(EngineProfile::kTools);
  EXPECT_EQ(IoProblemText(p), "NFT ERROR: Writing  usr12 offset 1a00 tried 20\r\n");
}

}  // namespace
}  // namespace po
