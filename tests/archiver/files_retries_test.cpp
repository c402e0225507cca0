// The archiver's retries through the fault-injecting environment and with
// real stations (forked processes): locks held elsewhere, reads refused,
// pages failing their check, writes that never succeed, short files and a
// full disk. The pinned clock makes every wait free.
#include <gtest/gtest.h>

#include <string>

#include "archiver/files/dos_calls.h"
#include "archiver/files/fatal_end.h"
#include "archiver/storage/space_allocation.h"
#include "tests/archiver/files_test_fixture.h"
#include "tests/support/async_child.h"
#include "tests/support/fork_child.h"
#include "tests/support/forwarding_env.h"

namespace po::archiver {
namespace {

class RetriesTest : public test::ArchiverTest {
 protected:
  void SetUp() override {
    Build(2);
    // Failures are logged only to a file that exists, so an empty log is needed for the tests that
    // look at its lines.
    dir_.WriteFile("nfterror.log", "");
    OpenDirvault(dirvault_);
  }

  DbFileObject dirvault_;
};

TEST_F(RetriesTest, ALockHeldElsewhereIsRetriedUntilGranted) {
  // The first five lock calls are refused and the sixth is granted, with a wait of one tenth after
  // each refusal: six calls, five tenths.
  faults_.HoldLock(0, 5);
  LockDbFile(dirvault_);
  EXPECT_EQ(dirvault_.lock_state, kLockedForUpdate);
  EXPECT_EQ(faults_.Calls(FaultOp::kLock), 6);
  EXPECT_EQ(faults_.TenthsWaited(), 5);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
}

TEST_F(RetriesTest, TwoHundredRefusedLocksEndTheProgramWithoutRealWaiting) {
  // A thousand refusals are more than the tries allowed, so the tries run out first. There is no
  // wait after the last one, hence one tenth less than the number of tries.
  faults_.HoldLock(0, 1000);
  const test::Ending ending = EndOf([&] { LockDbFile(dirvault_); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "Database file cannot be locked.\n");
  EXPECT_EQ(faults_.Calls(FaultOp::kLock), kDosTries);
  EXPECT_EQ(faults_.TenthsWaited(), kDosTries - 1);
}

TEST_F(RetriesTest, AReadRefusedByAnotherStationsLockIsRetried) {
  // With the pages still cached the read would not reach the file, and the fault would never be
  // met.
  DropCachedPages(dirvault_);
  // Three reads in a row are refused, starting with the next one. These retries happen below the
  // page's own attempts, so they cost three tenths and leave no log line.
  faults_.FailNth(FaultOp::kRead, 1, kDosAccessDenied, 3);
  EXPECT_EQ(ReadDbWord(dirvault_, 118), 6);
  EXPECT_EQ(faults_.TenthsWaited(), 3);
  EXPECT_EQ(ErrorLog(), "");  // the page itself needed one attempt
}

TEST_F(RetriesTest, FatalDosFailuresEndWithTheirTexts) {
  struct Case {
    const char* what;
    FaultOp op;
    const char* text;
  } cases[] = {
      {"seek", FaultOp::kSeek, "database file cannot be accessed.\n"},
      {"unlock", FaultOp::kUnlock, "Database file cannot be unlocked.\n"},
  };
  for (const Case& c : cases) {
    const test::Ending ending = EndOf([&] {
      LockDbFile(dirvault_);
      // Leaves a changed page, so that the unlock has something to write and must seek before it
      // releases the lock.
      WriteDbLong(dirvault_, 66, 1);
      // Set only after the lock and the write, so the failure falls on the unlock and not on the
      // steps before it.
      faults_.FailAlways(c.op, kDosGeneralFailure);
      UnlockDbFile(dirvault_);
    });
    // The faults outlast the throw and would also hit the reopening below.
    faults_.ClearFaults();
    EXPECT_EQ(ending.code, 1) << c.what;
    EXPECT_EQ(ending.text, c.text) << c.what;
    OpenDirvault(dirvault_);
  }
}

// The page on the disk is damaged: its check fails at every attempt.
TEST_F(RetriesTest, APageFailingItsCheckTwentyTimesIsAFinalReadingError) {
  std::string bytes = dir_.ReadFile("dirvault");
  // Flips one bit in page 2, which starts at 1024, or 400 in hexadecimal as the log line shows.
  // Reading again does not help, so all twenty attempts fail, with nineteen waits between them.
  bytes[1024 + 40] ^= 0x10;
  dir_.WriteFile("dirvault", bytes);
  const test::Ending ending = EndOf([&] { ReadDbLong(dirvault_, 1024); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "NFT ERROR: Reading  database file failed.\n");
  EXPECT_EQ(ErrorLog(), "3/9/124 2:05PM , KESTREL Ver 4.00, NFT ERROR: Reading  dirvault offset 400 tried 20\r\n");
  EXPECT_EQ(faults_.TenthsWaited(), 19);
}

TEST_F(RetriesTest, AWriteThatNeverSucceedsIsAFinalWritingErrorAndWritesNothing) {
  const std::string before = dir_.ReadFile("dirvault");
  const test::Ending ending = EndOf([&] {
    LockDbFile(dirvault_);
    WriteDbLong(dirvault_, 1024 + 100, 5);
    // Twenty failures are just enough to use up every attempt at the page.
    faults_.FailNth(FaultOp::kWrite, 1, kDosWriteFault, 20);
    UnlockDbFile(dirvault_);
  });
  faults_.ClearFaults();
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "NFT ERROR: Writing  database file failed.\n");
  EXPECT_EQ(ErrorLog(), "3/9/124 2:05PM , KESTREL Ver 4.00, NFT ERROR: Writing  dirvault offset 400 tried 20\r\n");
  EXPECT_EQ(dir_.ReadFile("dirvault"), before);
}

TEST_F(RetriesTest, WithoutAnErrorLogNothingIsLoggedOrCreated) {
  // Removes the log that SetUp made.
  std::remove(Path("nfterror.log").c_str());
  LockDbFile(dirvault_);
  WriteDbLong(dirvault_, 1024 + 100, 5);
  // Only the first write fails and the retry succeeds. With a log present this would be worth a
  // warning line; here the file must not be created for it.
  faults_.FailNth(FaultOp::kWrite, 1, kDosWriteFault);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  EXPECT_FALSE(faults_.FileExists(Path("nfterror.log")));
  // Forces the next read to come from the file, to show that the retried write arrived.
  DropCachedPages(dirvault_);
  EXPECT_EQ(ReadDbLong(dirvault_, 1024 + 100), 5u);
}

TEST_F(RetriesTest, AShortFileAndAFullDiskEndTheProgram) {
  // Kept to cut the file short, to put it back afterwards and to compare with at the end.
  const std::string bytes = dir_.ReadFile("dirvault");
  // Page 2 cut in its middle: it lies inside the file but cannot be read.
  dir_.WriteFile("dirvault", bytes.substr(0, 1024 + 300));
  // Page 2 should run to byte 1535 but the file stops at 1324, so the read comes back short. That
  // is an access error, not a failed check.
  test::Ending ending = EndOf([&] { ReadDbLong(dirvault_, 1024); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "database file cannot be accessed.\n");

  dir_.WriteFile("dirvault", bytes);
  // The first ending abandoned the open file.
  OpenDirvault(dirvault_);
  faults_.SetDiskFree(100);
  ending = EndOf([&] {
    LockDbFile(dirvault_);
    // Moves the end pointer 1024 bytes past the file's end, so the read that follows asks for a
    // page the file must grow to hold, with only 100 bytes free on the disk.
    WriteDbLong(dirvault_, 0, static_cast<std::uint32_t>(bytes.size()) + 1024);
    ReadDbLong(dirvault_, static_cast<Dbp>(bytes.size()) + 8);
  });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "Insufficient disk space for database file.\n");
  EXPECT_EQ(dir_.ReadFile("dirvault"), bytes);
}

// Waits that hand the turn to the other station: the n-th wait lets the
// child release its lock and waits until it has.
class TurnTakingEnv : public po::test::ForwardingEnv {
 public:
  TurnTakingEnv(Env* base, po::test::AsyncChild& child, int release_at)
      : ForwardingEnv(base), child_(child), release_at_(release_at) {}
  // Signalling and then waiting for the answer makes the order certain: the child has released its
  // lock before the next try is made, so the number of waits does not depend on timing.
  void WaitTenths(int n) override {
    ForwardingEnv::WaitTenths(n);
    if (++waits == release_at_) {
      child_.Signal();
      child_.Await();
    }
  }
  int waits = 0;

 private:
  po::test::AsyncChild& child_;
  int release_at_;
};

TEST_F(RetriesTest, AnotherStationsLockIsWaitedForAndThenTaken) {
  const std::string path = Path("dirvault");
  // The child uses the plain environment, so the parent's faults and turn-taking do not touch it.
  // Its exit codes tell which step failed: 2 for the open, 3 for the lock.
  po::test::AsyncChild station([&](po::test::ChildLink& link) {
    FileHandle handle = kNoHandle;
    if (PosixEnv()->Open(path, kModeReadWrite, &handle) != kDosOk) return 2;
    if (PosixEnv()->Lock(handle, 0, 512) != kDosOk) return 3;
    link.Signal();  // locked
    link.Await();   // until the parent has tried for a while
    PosixEnv()->Unlock(handle, 0, 512);
    PosixEnv()->Close(handle);
    link.Signal();  // released
    return 0;
  });
  // Returns once the child holds the lock; without it the parent might lock first.
  ASSERT_TRUE(station.Await());
  TurnTakingEnv turns(&faults_, station, 3);
  ScopedEnv use(&turns);
  LockDbFile(dirvault_);
  EXPECT_EQ(dirvault_.lock_state, kLockedForUpdate);
  // Three refused tries with a wait after each, then the fourth try takes the lock.
  EXPECT_EQ(turns.waits, 3);
  WriteDbLong(dirvault_, 66, 31);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  EXPECT_EQ(station.Wait(), 0);
}

TEST_F(RetriesTest, AStationThatNeverLetsGoEndsTheProgramAndItsFileStaysAsItWas) {
  const std::string path = Path("dirvault");
  const std::string before = dir_.ReadFile("dirvault");
  po::test::AsyncChild station([&](po::test::ChildLink& link) {
    FileHandle handle = kNoHandle;
    if (PosixEnv()->Open(path, kModeReadWrite, &handle) != kDosOk) return 2;
    if (PosixEnv()->Lock(handle, 0, 512) != kDosOk) return 3;
    link.Signal();
    link.Await();
    PosixEnv()->Close(handle);
    return 0;
  });
  ASSERT_TRUE(station.Await());
  const test::Ending ending = EndOf([&] { LockDbFile(dirvault_); });
  // Lets the child go before its exit is waited for; it would otherwise stay in its own wait and
  // the parent with it.
  station.Signal();
  EXPECT_EQ(station.Wait(), 0);
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "Database file cannot be locked.\n");
  EXPECT_EQ(dir_.ReadFile("dirvault"), before);
}

// The program's own way out, in a station of its own: the fatal end
// inside a bracket exits with 1, and the file and its lock are as before.
TEST_F(RetriesTest, TheDefaultWayOutDropsTheBracketAndExits) {
  const std::string before = dir_.ReadFile("dirvault");
  const std::string out = Path("station.out");
  const po::test::ChildResult result = po::test::RunInChild([&] {
    // The text has to be read after the child has exited, so its standard output goes to a file.
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) return 2;
    // Takes away the fixture's throwing way out, so that the program's own one runs and ends the
    // process.
    SetQuitFunction(nullptr);
    LockDbFile(dirvault_);
    AllocateDbSpace(dirvault_, 0, 100);
    WriteDbLong(dirvault_, 66, 5);
    ReadDbLong(dirvault_, 0x7FFFFF00u);
    // Reached only if the bad pointer did not end the program; the status check would then see 3
    // and not 1.
    return 3;
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir_.ReadFile("station.out"), "Database pointer out of range.\n");
  EXPECT_EQ(dir_.ReadFile("dirvault"), before);
  // Taking the lock from the parent shows that the child's lock ended with it.
  LockDbFile(dirvault_);
  EXPECT_EQ(dirvault_.lock_state, kLockedForUpdate);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
}

}  // namespace
}  // namespace po::archiver
