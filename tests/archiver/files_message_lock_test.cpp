// The message database's region locks: the lock is another station's to
// wait for, and a read-only post office opens the file for writing only
// around it.
#include <gtest/gtest.h>

#include <vector>

#include "archiver/files/dos_calls.h"
#include "archiver/files/message_file_lock.h"
#include "tests/archiver/files_test_fixture.h"

namespace po::archiver {
namespace {

class MessageLockTest : public test::ArchiverTest {
 protected:
  void SetUp() override {
    Build(0);
    handle_ = DosOpen(Path("msgvault"), kModeRead);
    ASSERT_NE(handle_, kNoHandle);
    SetMessageDatabaseAccess({[this] { return handle_; },
                              [this](bool for_writing) {
                                reopened_.push_back(for_writing);
                                if (refuse_) return false;
                                DosClose(handle_);
                                handle_ = DosOpen(Path("msgvault"), for_writing ? kModeReadWrite : kModeRead);
                                return handle_ != kNoHandle;
                              }});
  }
  void TearDown() override {
    SetMessageDatabaseAccess({});
    DosClose(handle_);
  }

  FileHandle handle_ = kNoHandle;
  std::vector<bool> reopened_;
  bool refuse_ = false;
};

TEST_F(MessageLockTest, AReadOnlyPostOfficeOpensTheFileForWritingAroundTheLock) {
  SetReadOnlyAccess(true);
  faults_.HoldLock(1536, 2);
  LockMessageFile(1536);
  EXPECT_EQ(faults_.TenthsWaited(), 2);
  UnlockMessageFile(1536);
  EXPECT_EQ(reopened_, (std::vector<bool>{true, false}));

  // A post office open for writing has the file open for writing.
  SetReadOnlyAccess(false);
  DosClose(handle_);
  handle_ = DosOpen(Path("msgvault"), kModeReadWrite);
  LockMessageFile(0);
  UnlockMessageFile(0);
  EXPECT_EQ(reopened_.size(), 2u);
}

TEST_F(MessageLockTest, AReopenThatFailsEndsTheProgram) {
  SetReadOnlyAccess(true);
  refuse_ = true;
  const test::Ending ending = EndOf([] { LockMessageFile(512); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "Database file cannot be opened.\n");
}

}  // namespace
}  // namespace po::archiver
