/*
 * Checks how File turns the platform's errors into retries, plain failures or fatal errors.
 * FaultEnv stands between File and the real disk: it fails chosen calls, holds locks, and counts
 * calls and waits, so 200 retries take no real time. A read that keeps failing returns 0, while a
 * seek, lock or unlock that fails for good raises a fatal error. The remaining tests cover
 * opening, names, creation, change detection and the sharing test, and one uses a second process
 * and real waits to contend for a lock.
 */
#include "engine/files/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/base/engine_error.h"
#include "engine/session/session.h"
#include "platform/fault_env.h"
#include "tests/support/fork_child.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

// The order of the members matters: scoped_ puts faults_ in place and session_ needs the path of
// dir_. They are destroyed in reverse, so faults_ is out of use before it goes.
class FileTest : public ::testing::Test {
 protected:
  FileTest() : faults_(PosixEnv()), scoped_(&faults_), session_(dir_.path(), "", 0, 0) {
    dir_.WriteFile("data", std::string(2048, 'x'));
  }

  test::TempDir dir_;
  FaultEnv faults_;
  ScopedEnv scoped_;
  Session session_;
};

// Returns kOk when nothing was thrown, so a test can compare one value for both outcomes.
EngineError FatalCode(const std::function<void()>& body) {
  try {
    body();
  } catch (const FatalEngineError& e) {
    return e.code();
  }
  return err::kOk;
}

TEST_F(FileTest, ReadRetriesAccessDeniedThenSucceedsWithoutRealWaiting) {
  File f(&session_, dir_.File("data"));
  ASSERT_TRUE(f.Open(kOpenReadOnly));
  // The first two reads fail and the third succeeds, which makes three calls and a wait of one
  // tenth of a second before each of the two retries.
  faults_.FailNth(FaultOp::kRead, 1, kDosAccessDenied, 2);
  char buf[16];
  EXPECT_EQ(f.Read(buf, sizeof buf), 16u);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), 3);
  EXPECT_EQ(faults_.TenthsWaited(), 2);
  f.Close();
}

TEST_F(FileTest, ReadGivesUpAfterTwoHundredRetriesAndOtherErrorsAtOnce) {
  File f(&session_, dir_.File("data"));
  ASSERT_TRUE(f.Open(kOpenReadOnly));
  char buf[16];
  faults_.FailAlways(FaultOp::kRead, kDosAccessDenied);
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  // One try and 200 retries. The caller gets 0 bytes and no fatal error.
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), 201);
  faults_.ClearFaults();
  // A general failure is not retried for a read: one call, then 0. The count of calls starts again
  // after the faults are cleared.
  faults_.FailNth(FaultOp::kRead, 1, kDosGeneralFailure);
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), 1);
  EXPECT_EQ(f.Read(buf, 0), 0u);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), 1);  // n = 0 makes no call
  f.Close();
}

TEST_F(FileTest, SeekAndLockRetryThenBecomeFatal) {
  File f(&session_, dir_.File("data"));
  ASSERT_TRUE(f.Open(kOpenReadWrite));
  // Unlike a read, a seek is retried after a general failure too. 200 failures are still survived;
  // the 201st uses up the last try.
  faults_.FailNth(FaultOp::kSeek, 1, kDosGeneralFailure, 200);
  EXPECT_TRUE(f.Seek(10));  // the 201st try succeeds
  faults_.ClearFaults();
  faults_.FailNth(FaultOp::kSeek, 1, kDosGeneralFailure, 201);
  EXPECT_EQ(FatalCode([&] { f.Seek(10); }), err::kSeekFailed);
  // A fatal error marks the session itself as unusable, not just the file.
  EXPECT_FALSE(session_.usable());

  faults_.ClearFaults();
  // The lock has the same limit: held for 201 tries it is fatal, for 200 it is obtained.
  faults_.HoldLock(0, 201);
  EXPECT_EQ(FatalCode([&] { f.Lock(0); }), err::kLockFailed);
  faults_.ClearFaults();
  faults_.HoldLock(0, 200);
  EXPECT_TRUE(f.Lock(0));
  EXPECT_TRUE(f.Unlock(0));
  // The first unlock is made to fail, and that ends in the fatal error, where the seek and the
  // lock got past their failing tries.
  faults_.FailNth(FaultOp::kUnlock, 1, kDosLockViolation);
  EXPECT_EQ(FatalCode([&] { f.Unlock(0); }), err::kUnlockFailed);
  f.Close();
}

TEST_F(FileTest, LockHeldByAnotherProcessIsRetriedUntilReleased) {
  // Real waits here: the other station holds the page for about half a
  // second, well inside the twenty seconds the retries allow.
  ScopedEnv real(PosixEnv());
  // The pipe tells the parent when the lock is held. Without it the parent might read first and
  // meet no lock at all.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    File other(nullptr, dir_.File("data"));
    other.Open(kOpenReadWrite);
    // Must come before the byte is written, since that byte tells the parent that the page is
    // locked.
    other.Lock(0);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    usleep(500000);
    other.Unlock(0);
    other.Close();
    // Leaves without running destructors, so the child does not clean up the fixture it shares
    // with the parent.
    _exit(0);
  }
  char c;
  // Blocks until the child holds the lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  File f(&session_, dir_.File("data"));
  ASSERT_TRUE(f.Open(kOpenReadWrite));
  char buf[8];
  EXPECT_EQ(f.Read(buf, sizeof buf), sizeof buf);  // retried until the release
  EXPECT_TRUE(f.Lock(0));
  EXPECT_TRUE(f.Unlock(0));
  f.Close();
  int status = 0;
  // Collects the child; a status of 0 means that it ended normally and was not killed by a signal.
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
}

TEST_F(FileTest, BadPathsGiveDosErrorsNotCrashes) {
  std::filesystem::create_directory(dir_.File("sub"));
  dir_.WriteFile("secret", "x");
  chmod(dir_.File("secret").c_str(), 0);
  // A missing file and a missing directory on the way to it give different errors, and a directory
  // opened as a file counts as access denied.
  struct Case {
    std::string name;
    DosError error;
  } cases[] = {
      {dir_.File("missing"), kDosFileNotFound},
      {dir_.File("nodir/missing"), kDosPathNotFound},
      {dir_.File("sub"), kDosAccessDenied},
      {"Z:\\TWDATA\\dirvault", kDosPathNotFound},
  };
  for (const auto& c : cases) {
    File f(&session_, c.name);
    EXPECT_FALSE(f.Open(kOpenReadOnly)) << c.name;
    EXPECT_EQ(f.last_error(), c.error) << c.name;
  }
  // Root may read a file whatever its mode bits say, so the refusal can be tested only as another
  // user.
  if (geteuid() != 0) {
    File f(&session_, dir_.File("secret"));
    EXPECT_FALSE(f.Open(kOpenReadOnly));
    EXPECT_EQ(f.last_error(), kDosAccessDenied);
  }
}

TEST_F(FileTest, OpenCloseAndNames) {
  File f(&session_, dir_.File("data"));
  EXPECT_TRUE(f.Close());  // not open: still fine
  ASSERT_TRUE(f.Open(kOpenReadOnly));
  ASSERT_TRUE(f.Open(kOpenReadWrite));  // reopens with the new mode
  EXPECT_EQ(f.open_mode(), kOpenReadWrite);
  EXPECT_EQ(f.Length(), 2048u);
  EXPECT_TRUE(f.Close());

  // A name of 64 characters is not cut short: the object keeps an empty name, and opening it
  // fails.
  File too_long(&session_, std::string(64, 'a'));
  EXPECT_EQ(too_long.Name(), "");
  EXPECT_FALSE(too_long.Open(kOpenReadOnly));

  // The directory part keeps its closing backslash or colon, so that joining the two parts gives
  // the name again.
  struct SplitCase { const char* name; const char* dir; const char* file; } splits[] = {
      {"M:\\TWDATA\\SUB\\dirvault", "M:\\TWDATA\\SUB\\", "dirvault"},
      {"M:dirvault", "M:", "dirvault"},
      {"dirvault", "", "dirvault"},
  };
  for (const auto& s : splits) {
    File named(nullptr, s.name);
    std::string d, n;
    named.SplitPath(&d, &n);
    EXPECT_EQ(d, s.dir);
    EXPECT_EQ(n, s.file);
  }
}

TEST_F(FileTest, CreateNewNeverTouchesAFileThatIsThere) {
  // "DATA" names the file "data" too: DOS names are case-blind.
  for (const char* name : {"data", "DATA"}) {
    File existing(&session_, dir_.File(name));
    EXPECT_FALSE(existing.CreateNew()) << name;
    EXPECT_EQ(existing.last_error(), kDosFileExists);
    EXPECT_FALSE(existing.IsOpen());
  }
  // The refused creation must not have emptied the file.
  EXPECT_EQ(std::filesystem::file_size(dir_.File("data")), 2048u);
  File fresh(&session_, dir_.File("fresh"));
  ASSERT_TRUE(fresh.CreateNew());
  EXPECT_EQ(fresh.Write("abc", 3), 3u);
  EXPECT_TRUE(fresh.Close());
  EXPECT_EQ(std::filesystem::file_size(dir_.File("fresh")), 3u);
}

TEST_F(FileTest, ChangeTimeIsNoticed) {
  File f(&session_, dir_.File("data"));
  // Sets the time that later checks compare with. HasChanged notes the new time as well, so one
  // change is reported once.
  f.NoteTime();
  EXPECT_FALSE(f.HasChanged());
  dir_.WriteFile("data", std::string(4096, 'y'));
  EXPECT_TRUE(f.HasChanged());
  EXPECT_FALSE(f.HasChanged());
}

TEST_F(FileTest, SharingTest) {
  File missing(&session_, dir_.File("nftcheck"));
  // A missing check file counts as a pass.
  EXPECT_TRUE(missing.TestSharing());
  dir_.WriteFile("nftcheck", "");
  File present(&session_, dir_.File("nftcheck"));
  EXPECT_TRUE(present.TestSharing());
  // The test wrote 512 bytes into a file that was empty.
  EXPECT_EQ(std::filesystem::file_size(dir_.File("nftcheck")), 512u);
  faults_.FailAlways(FaultOp::kWrite, kDosWriteFault);
  EXPECT_FALSE(present.TestSharing());
  EXPECT_EQ(present.last_error(), 1);
}

// The test pattern comes from the engine's own random source: the
// program's standard generator goes on where it was, and two tests write
// different patterns.
TEST_F(FileTest, SharingTestLeavesTheStandardGeneratorAlone) {
  dir_.WriteFile("nftcheck", "");
  File check(&session_, dir_.File("nftcheck"));
  std::srand(4711);
  // Takes the first number after the seed. Seeding again with the same value makes it the next
  // number due, so a single rand() call inside TestSharing would shift the result.
  const int expected = std::rand();
  std::srand(4711);
  ASSERT_TRUE(check.TestSharing());
  EXPECT_EQ(std::rand(), expected);

  const std::string first = dir_.ReadFile("nftcheck");
  ASSERT_TRUE(check.TestSharing());
  EXPECT_TRUE(dir_.ReadFile("nftcheck") != first);
}

TEST(FatalPath, EndsTheProgramWithTheCodesLowByte) {
  auto result = test::RunInChild([] {
    try {
      // Works without a session too.
      Session::Fail(nullptr, err::kLockFailed);
    } catch (const FatalEngineError& e) {
      return e.ExitStatus();
    }
    // Reached only if nothing was thrown; 0 would then fail the check for 236.
    return 0;
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 236);
}

}  // namespace
}  // namespace po
