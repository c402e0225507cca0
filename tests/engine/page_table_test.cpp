#include "engine/files/page_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include "engine/base/engine_profile.h"
#include "engine/files/log.h"
#include "engine/files/root_key.h"
#include "engine/files/user_pt.h"
#include "tests/support/async_child.h"
#include "tests/support/forwarding_env.h"
#include "tests/support/fork_child.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCode;

// Flips the first byte of 512-byte reads at one file offset, a given
// number of times: a page that comes back damaged.
class DamagingEnv : public test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  void Damage(std::uint32_t offset, int times) {
    offset_ = offset;
    times_ = times;
  }
  DosError Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) override {
    std::uint32_t pos = 0;
    const bool at_target = base()->Seek(h, 0, SeekOrigin::kCurrent, &pos) == kDosOk && pos == offset_;
    const DosError e = base()->Read(h, buf, n, got);
    if (e == kDosOk && at_target && n == kPageSize && times_ > 0) {
      --times_;
      static_cast<std::uint8_t*>(buf)[0] ^= 0x5A;
    }
    return e;
  }

 private:
  std::uint32_t offset_ = 0;
  int times_ = 0;
};

// Counts lock calls; waits are real. `on_refused` runs once, when a lock
// is first refused.
class LockCountingEnv : public test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  DosError Lock(FileHandle h, std::uint32_t offset, std::uint32_t length) override {
    ++locks;
    const DosError e = base()->Lock(h, offset, length);
    if (e != kDosOk && on_refused) std::exchange(on_refused, nullptr)();
    return e;
  }
  int locks = 0;
  std::function<void()> on_refused;
};

struct IoHookCall {
  std::int32_t offset = -1;
  std::int16_t operation = -1;
  std::int16_t severity = -1;
  std::int16_t tries = -1;
  std::string file;
};
IoHookCall g_hook_call;
void RecordIoHook(std::int32_t offset, std::int16_t operation, std::int16_t severity, std::int16_t tries,
                  const char* file) {
  g_hook_call = {offset, operation, severity, tries, file};
}

// dirvault of a blank post office grown to kPages pages, each page from 2
// on holding a known long at byte 400, with the end pointer at the end.
class PageTableTest : public test::PostOfficeTest {
 protected:
  static constexpr int kPages = 24;

  void SetUp() override {
    test::PostOfficeSetup setup;
    setup.error_log = true;
    setup.root_key = test::TestKeyRecord(2, 3);
    Build(setup);
    auto s = OpenedSession();
    UserPT& d = *s->post_office_table();
    d.BeginUpdate();
    d.WriteLong(0, kPages * kPageSize);
    for (int p = 2; p < kPages; ++p) d.WriteLong(At(p), ValueOf(p));
    d.EndUpdate();
    s->ClosePostOffice();
    faults_.ClearFaults();
  }
  void TearDown() override { SetIoErrorHook(nullptr); }

  static DBP At(int page) { return static_cast<DBP>(page) * kPageSize + 400; }
  static std::uint32_t ValueOf(int page) { return static_cast<std::uint32_t>(page) * 1000 + 7; }

  static const PageDescriptor* Holding(Session& s, int page) {
    const int i = s.page_cache()->FindHolding(PageTable::kPostOfficeFileNumber, page);
    return i < 0 ? nullptr : &s.page_cache()->descriptor(i);
  }
  static bool Mapped(Session& s, int page) {
    const PageDescriptor* d = Holding(s, page);
    return d != nullptr && d->in_use == 1;
  }
  std::uint32_t OnDisk(int page) { return OpenedSession()->post_office_table()->ReadLong(At(page)); }
};

TEST_F(PageTableTest, PagesBeyondTheSevenSlotsReplaceTheLeastRecentlyUsed) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  for (int p = 2; p <= 8; ++p) EXPECT_EQ(d.ReadLong(At(p)), ValueOf(p));
  d.ReadLong(At(2));  // page 2 is now more recent than page 3
  EXPECT_EQ(d.ReadLong(At(9)), ValueOf(9));
  EXPECT_FALSE(Mapped(*s, 3));
  for (int p : {0, 2, 4, 5, 6, 7, 8, 9}) EXPECT_TRUE(Mapped(*s, p)) << p;

  // A freed buffer keeps its page: mapping it again reads nothing.
  const int reads = faults_.Calls(FaultOp::kRead);
  EXPECT_EQ(d.ReadLong(At(3)), ValueOf(3));
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), reads);
  EXPECT_FALSE(Mapped(*s, 4));
}

TEST_F(PageTableTest, CleanPagesAreReplacedBeforeChangedOnes) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  d.BeginUpdate();
  for (int p = 2; p <= 7; ++p) d.WriteLong(At(p), ValueOf(p) + 1);
  d.ReadLong(At(8));                 // the only clean page, and the newest
  d.WriteLong(At(9), 9999);          // replaces page 8
  EXPECT_FALSE(Mapped(*s, 8));
  for (int p = 2; p <= 7; ++p) EXPECT_EQ(Holding(*s, p)->dirty, 1) << p;
  d.WriteLong(At(10), 10101);        // all changed: the oldest, page 2, is written back
  EXPECT_FALSE(Mapped(*s, 2));
  EXPECT_EQ(Holding(*s, 2)->dirty, 0);
  d.EndUpdate();
  EXPECT_EQ(OnDisk(2), ValueOf(2) + 1);
  EXPECT_EQ(OnDisk(7), ValueOf(7) + 1);
  EXPECT_EQ(OnDisk(9), 9999u);
  EXPECT_EQ(OnDisk(10), 10101u);
}

TEST_F(PageTableTest, AnotherStationsAppendIsSeenAtTheEndPointerAndItsChangesAfterTheTimeChanged) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  EXPECT_EQ(d.ReadLong(At(3)), ValueOf(3));
  EXPECT_EQ(d.ReadLong(At(4)), ValueOf(4));
  EXPECT_FALSE(d.HasChanged());

  const test::ChildResult appended = test::RunInChild([&] {
    auto other = OpenedSession();
    UserPT& o = *other->post_office_table();
    o.BeginUpdate();
    o.WriteLong(At(kPages), 4242);
    o.WriteLong(At(3), 333);
    o.WriteLong(0, (kPages + 1) * kPageSize);
    o.EndUpdate();
    return 0;
  });
  ASSERT_TRUE(appended.exited);
  ASSERT_EQ(appended.status, 0);

  // DBP 0 never revalidates, and a record below the cached end is taken
  // from the cache.
  EXPECT_EQ(d.ReadLong(0), static_cast<std::uint32_t>(kPages * kPageSize));
  EXPECT_EQ(d.ReadLong(At(3)), ValueOf(3));
  // At the cached end the header is read again, with the new end.
  EXPECT_EQ(d.ReadLong(At(kPages)), 4242u);
  EXPECT_EQ(d.ReadLong(0), static_cast<std::uint32_t>((kPages + 1) * kPageSize));
  EXPECT_EQ(d.ReadLong(At(3)), 333u);
  EXPECT_EQ(d.ReadLong(At(4)), ValueOf(4));

  const test::ChildResult changed = test::RunInChild([&] {
    auto other = OpenedSession();
    UserPT& o = *other->post_office_table();
    o.BeginUpdate();
    o.WriteLong(At(4), 444);
    o.EndUpdate();
    return 0;
  });
  ASSERT_EQ(changed.status, 0);
  EXPECT_EQ(d.ReadLong(At(4)), ValueOf(4));  // still the cached page
  ASSERT_TRUE(d.HasChanged());
  d.DropPages();
  EXPECT_EQ(d.ReadLong(At(4)), 444u);
}

TEST_F(PageTableTest, UpdateWaitsForAnotherProcesssLockAndStartsFromItsChanges) {
  // Real waits in this test: the other process holds its lock for a while.
  LockCountingEnv counting(PosixEnv());
  ScopedEnv real_time(&counting);
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();

  // The other process keeps its update open until this one's lock has
  // been refused, however slowly either of them runs.
  test::AsyncChild holder([&](test::ChildLink& link) {
    auto other = OpenedSession();
    UserPT& o = *other->post_office_table();
    o.BeginUpdate();
    o.WriteLong(At(5), 555);
    link.Signal();
    if (!link.Await()) return 1;
    o.EndUpdate();
    return 0;
  });
  ASSERT_TRUE(holder.Await());
  counting.locks = 0;
  counting.on_refused = [&] { holder.Signal(); };
  d.BeginUpdate();
  if (counting.on_refused) std::exchange(counting.on_refused, nullptr)();  // never refused: let it end
  EXPECT_GT(counting.locks, 1);
  EXPECT_EQ(d.ReadLong(At(5)), 555u);
  d.WriteLong(At(5), 666);
  d.EndUpdate();
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(OnDisk(5), 666u);
}

TEST_F(PageTableTest, WriteBackIsVerifiedRetriedAndLogged) {
  DamagingEnv damaging(&faults_);
  ScopedEnv use(&damaging);
  SetIoErrorHook(RecordIoHook);
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();

  // One read-back that differs from what was written: a second attempt.
  d.BeginUpdate();
  d.WriteLong(At(5), 55);
  damaging.Damage(5 * kPageSize, 1);
  d.EndUpdate();
  EXPECT_EQ(d.status(), 5);
  EXPECT_NE(ErrorLog().find(", , NFT WARNING: Writing  dirvault offset a00 tried 2\r\n"), std::string::npos)
      << ErrorLog();
  EXPECT_EQ(OnDisk(5), 55u);

  // A read-back that comes up short, then succeeds.
  d.BeginUpdate();
  d.WriteLong(At(6), 66);
  faults_.FailNth(FaultOp::kRead, 1, kDosGeneralFailure, 2);
  d.EndUpdate();
  EXPECT_NE(ErrorLog().find("NFT WARNING: Writing  dirvault offset c00 tried 3\r\n"), std::string::npos);

  // Twenty failed attempts: an error line, the hook, and the fatal -1.
  d.BeginUpdate();
  d.WriteLong(At(7), 77);
  damaging.Damage(7 * kPageSize, 20);
  EXPECT_EQ(FatalCode([&] { d.EndUpdate(); }), err::kFailure);
  EXPECT_NE(ErrorLog().find("NFT ERROR: Writing  dirvault offset e00 tried 20\r\n"), std::string::npos);
  EXPECT_EQ(g_hook_call.offset, 7 * 512);
  EXPECT_EQ(g_hook_call.operation, 0);
  EXPECT_EQ(g_hook_call.severity, 1);
  EXPECT_EQ(g_hook_call.tries, 20);
  EXPECT_EQ(g_hook_call.file, "dirvault");
}

TEST_F(PageTableTest, WritesThatStayShortAreLoggedAsVerifying) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  d.BeginUpdate();
  d.WriteLong(At(5), 55);
  faults_.FailNth(FaultOp::kWrite, 1, kDosAccessDenied, 20);  // the log's line gets through
  EXPECT_EQ(FatalCode([&] { d.EndUpdate(); }), err::kFailure);
  EXPECT_NE(ErrorLog().find("NFT ERROR: Verifying  dirvault offset a00 tried 20\r\n"), std::string::npos);
}

TEST_F(PageTableTest, PageFailingItsCheckIsReadAgainThenFatal) {
  DamagingEnv damaging(&faults_);
  ScopedEnv use(&damaging);
  SetIoErrorHook(RecordIoHook);
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  ASSERT_TRUE(d.page_check());

  damaging.Damage(8 * kPageSize, 2);
  EXPECT_EQ(d.ReadLong(At(8)), ValueOf(8));
  EXPECT_NE(ErrorLog().find("NFT WARNING: Reading  dirvault offset 1000 tried 3\r\n"), std::string::npos);

  damaging.Damage(9 * kPageSize, 20);
  EXPECT_EQ(FatalCode([&] { d.ReadLong(At(9)); }), err::kFailure);
  EXPECT_NE(ErrorLog().find("NFT ERROR: Reading  dirvault offset 1200 tried 20\r\n"), std::string::npos);
  EXPECT_EQ(g_hook_call.operation, 1);
  EXPECT_EQ(g_hook_call.tries, 20);
  EXPECT_FALSE(s->usable());
}

// The "(OS error = %x)" of a line names a DOS error met by the very page
// operation it reports, never one that an earlier call left behind; a line
// without one ends in the blank before that part.
TEST_F(PageTableTest, ErrorLogLinesNameTheDosErrorOfTheirOwnOperation) {
  SetEngineProfile(EngineProfile::kVim);
  DamagingEnv damaging(&faults_);
  ScopedEnv use(&damaging);
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();

  // A lock refused once (another station's update), then a write-back whose
  // read-back differs once: the write-back itself met no DOS error.
  faults_.HoldLock(0, 1);
  d.BeginUpdate();
  d.WriteLong(At(5), 55);
  damaging.Damage(5 * kPageSize, 1);
  d.EndUpdate();
  EXPECT_NE(ErrorLog().find("NFT WARNING: Writing  dirvault offset a00 tried 2 \r\n"), std::string::npos)
      << ErrorLog();

  // A page read that failed with one error, then one that fails with
  // another: each line names its own. (Page 0 is read again first, so that
  // the failures reach the pages meant.)
  EXPECT_EQ(d.ReadLong(At(4)), ValueOf(4));
  faults_.FailNth(FaultOp::kRead, 1, kDosGeneralFailure);
  EXPECT_EQ(d.ReadLong(At(6)), ValueOf(6));
  faults_.FailNth(FaultOp::kRead, 1, kDosReadFault);
  EXPECT_EQ(d.ReadLong(At(7)), ValueOf(7));
  EXPECT_NE(ErrorLog().find("Reading  dirvault offset c00 tried 2 (OS error = 1f)\r\n"), std::string::npos);
  EXPECT_NE(ErrorLog().find("Reading  dirvault offset e00 tried 2 (OS error = 1e)\r\n"), std::string::npos);

  // A read that failed with a DOS error, then one that fails its page
  // check only.
  damaging.Damage(8 * kPageSize, 2);
  EXPECT_EQ(d.ReadLong(At(8)), ValueOf(8));
  EXPECT_NE(ErrorLog().find("NFT WARNING: Reading  dirvault offset 1000 tried 3 \r\n"), std::string::npos)
      << ErrorLog();
}

TEST_F(PageTableTest, ShortReadInsideTheFileIsFatalAtOnceForToolsAndRetriedForVim) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  faults_.FailNth(FaultOp::kRead, 1, kDosGeneralFailure);
  EXPECT_EQ(FatalCode([&] { d.ReadLong(At(10)); }), err::kSeekFailed);

  SetEngineProfile(EngineProfile::kVim);
  auto vim = OpenedSession();
  UserPT& v = *vim->post_office_table();
  faults_.FailNth(FaultOp::kRead, 1, kDosGeneralFailure, 3);
  EXPECT_EQ(v.ReadLong(At(11)), ValueOf(11));
  EXPECT_NE(ErrorLog().find("NFT WARNING: Reading  dirvault offset 1600 tried 4 (OS error = 1f)\r\n"),
            std::string::npos)
      << ErrorLog();
  faults_.FailAlways(FaultOp::kRead, kDosGeneralFailure);
  EXPECT_EQ(FatalCode([&] { v.ReadLong(At(12)); }), err::kSeekFailed);
}

TEST_F(PageTableTest, PagesAtOrBeyondTheEnd) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  const DBP end_of_file = kPages * kPageSize;
  // Just beyond the end: a new page of a growing file, zero-filled.
  EXPECT_EQ(d.ReadLong(end_of_file + 8), 0u);
  // Far beyond, outside an update: zeros as well.
  EXPECT_EQ(d.ReadLong(end_of_file + 40 * kPageSize), 0u);
  EXPECT_EQ(d.ReadLong(0xFFFFFF00u), 0u);

  d.BeginUpdate();
  EXPECT_EQ(FatalCode([&] { d.ReadLong(end_of_file + 40 * kPageSize); }), err::kReadPastEnd);
  EXPECT_FALSE(d.InUpdate());  // the fatal path ended the update

  auto full = OpenedSession();
  faults_.SetDiskFree(100);
  EXPECT_EQ(FatalCode([&] { full->post_office_table()->ReadLong(end_of_file + 8); }), err::kNoSpaceForPage);
}

TEST_F(PageTableTest, MisusedBracketsAndRecordIdsAreFatal) {
  struct Case {
    const char* what;
    std::function<void(UserPT&)> body;
    EngineError code;
  };
  const std::vector<Case> cases = {
      {"update begun twice", [](UserPT& d) { d.BeginUpdate(); d.BeginUpdate(); }, err::kUpdateBegunTwice},
      {"update ended without one", [](UserPT& d) { d.EndUpdate(); }, err::kUpdateEndedTwice},
      {"write outside an update", [](UserPT& d) { d.WriteLong(At(3), 1); }, err::kBadRecordId},
      {"record in the key page", [](UserPT& d) { d.GetRecordForRead(600); }, err::kBadRecordId},
      {"record across its page end", [](UserPT& d) { d.GetRecordForRead(At(3) + 100, 20); }, err::kBadRecordId},
      {"long written across a page end",
       [](UserPT& d) { d.BeginUpdate(); d.WriteLong(3 * kPageSize + 510, 1); }, err::kBadRecordId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = OpenedSession();
    EXPECT_EQ(FatalCode([&] { c.body(*s->post_office_table()); }), c.code);
  }
  // A long read across a page end is put together from both pages.
  auto s = OpenedSession();
  const std::uint32_t across = s->post_office_table()->ReadLong(3 * kPageSize + 510);
  EXPECT_EQ(across & 0xFFFF0000u, 0u);  // bytes 0-1 of page 4 are 0
}

TEST_F(PageTableTest, FatalErrorInsideAnUpdateWritesNothingAndUnlocks) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  d.BeginUpdate();
  d.WriteLong(At(3), 1);
  d.WriteLong(At(4), 2);
  EXPECT_EQ(FatalCode([&] { d.BeginUpdate(); }), err::kUpdateBegunTwice);
  EXPECT_FALSE(d.InUpdate());
  EXPECT_EQ(Holding(*s, 3), nullptr);
  s->ClosePostOffice();
  EXPECT_EQ(OnDisk(3), ValueOf(3));
  EXPECT_EQ(OnDisk(4), ValueOf(4));

  // The lock is free again: another process updates at its first try.
  const test::ChildResult other = test::RunInChild([&] {
    LockCountingEnv counting(PosixEnv());
    ScopedEnv use(&counting);
    auto o = OpenedSession();
    o->post_office_table()->BeginUpdate();
    return counting.locks;
  });
  EXPECT_EQ(other.status, 1);
}

TEST_F(PageTableTest, UpdateScopeCommitsOrForgets) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  {
    UpdateScope update(d);
    d.WriteLong(At(3), 31);
    update.Commit();
  }
  try {
    UpdateScope update(d);
    d.WriteLong(At(4), 41);
    throw std::runtime_error("cut short");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(d.InUpdate());
  EXPECT_EQ(OnDisk(3), 31u);
  EXPECT_EQ(OnDisk(4), ValueOf(4));
}

// Reading at or past the end pointer inside an update (an allocation) and
// dropping pages inside one (a refresh) keep the update's changes.
TEST_F(PageTableTest, ChangesOfAnUpdateSurviveReadsPastTheEndAndPageDrops) {
  auto s = OpenedSession();
  UserPT& d = *s->post_office_table();
  d.BeginUpdate();
  d.WriteLong(At(3), 3333);
  EXPECT_EQ(d.ReadLong(kPages * kPageSize + 8), 0u);
  d.WriteLong(kPages * kPageSize + 8, 2424);
  d.WriteLong(0, (kPages + 1) * kPageSize);
  d.DropPages();
  EXPECT_EQ(d.ReadLong(At(3)), 3333u);
  d.EndUpdate();
  auto check = OpenedSession();
  EXPECT_EQ(check->post_office_table()->ReadLong(At(3)), 3333u);
  EXPECT_EQ(check->post_office_table()->ReadLong(kPages * kPageSize + 8), 2424u);
}

// A table that is deleted without Close, or opened again, gives its cache
// buffers back: the session's 32 buffers are not used up by tables gone.
TEST_F(PageTableTest, TablesGoneOrReopenedLeaveNoBufferInUse) {
  auto s = OpenedSession();
  const auto in_use = [&] {
    int n = 0;
    for (int i = 0; i < s->page_cache()->size(); ++i) n += s->page_cache()->descriptor(i).in_use;
    return n;
  };
  const int before = in_use();
  const std::string name = dir_.File("dirvault");
  for (int round = 0; round < 6; ++round) {
    UserPT other(s.get(), 100 + round, name, &RootKeySource());
    other.set_log(s->log());
    ASSERT_TRUE(other.Open(kOpenReadOnly));
    for (int p = 2; p <= 8; ++p) EXPECT_EQ(other.ReadLong(At(p)), ValueOf(p));
    ASSERT_TRUE(other.Open(kOpenReadOnly));
    for (int p = 9; p <= 15; ++p) EXPECT_EQ(other.ReadLong(At(p)), ValueOf(p));
  }
  EXPECT_EQ(in_use(), before);
  EXPECT_EQ(FatalCode([&] { EXPECT_EQ(s->post_office_table()->ReadLong(At(20)), ValueOf(20)); }), err::kOk);
}

TEST_F(PageTableTest, NewFileGetsItsKeyHeaderAndGrowsFromPageTwo) {
  auto s = OpenedSession();
  UserPT mailbox(s.get(), 42, dir_.path() + "\\usr00042", &s->post_office_table()->cipher());
  mailbox.set_log(s->log());
  ASSERT_TRUE(mailbox.Create());
  mailbox.BeginUpdate();
  mailbox.WriteWord(118, 6);
  ASSERT_TRUE(mailbox.WriteNewKeyHeader());
  EXPECT_EQ(mailbox.EndPointer(), 1024u);
  mailbox.WriteLong(1024 + 4, 0xC0FFEE);
  mailbox.EndUpdate();
  mailbox.Close();

  UserPT again(s.get(), 42, dir_.path() + "\\usr00042", &s->post_office_table()->cipher());
  ASSERT_TRUE(again.Open(kOpenReadOnly));
  EXPECT_TRUE(again.page_check());
  EXPECT_NE(again.cipher().kind(), 0);
  EXPECT_EQ(again.ReadLong(1024 + 4), 0xC0FFEEu);
  again.Close();
}

}  // namespace
}  // namespace po
