/*
 * Opens, refuses and closes a post office through Session and checks what each outcome leaves
 * behind. A test builds a post office on disk, optionally spoils it or arms a fault, calls
 * OpenPostOffice and then inspects the session. Three outcomes are told apart: success with both
 * database files open, a returned code that leaves the session usable, and a fatal error caught by
 * FatalCode. The fault layer also counts file opens, so some tests depend on the exact order in
 * which the files are opened.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/db_header.h"
#include "engine/files/log.h"
#include "engine/files/main_records.h"
#include "engine/files/msg_pt.h"
#include "engine/files/page_cache.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCode;
using test::PostOfficeBuilder;
using test::PostOfficeSetup;
using test::TestKeyRecord;

// The error hook is a plain function without a context argument, so the codes it receives have to
// go into a global. A test that compares the list must clear it first.
std::vector<EngineError> g_reported;
void RecordReported(std::int16_t code) { g_reported.push_back(code); }

class SessionOpenTest : public test::PostOfficeTest {
 protected:
  // The hook is process-wide, so it is taken out after each test; otherwise errors in later tests
  // would still be appended to g_reported.
  ~SessionOpenTest() override { SetErrorHook(nullptr); }

  // Changes a long of dirvault's header through the engine (the page is
  // scrambled, perhaps enciphered, and sealed).
  void PatchHeaderLong(DBP at, std::uint32_t value) {
    // The patch needs a post office that still opens. Because the engine itself writes the page,
    // the page stays well formed and a later refusal comes from the changed value alone. The
    // session is closed again before the caller opens its own.
    auto s = OpenedSession();
    UserPT& dirvault = *s->post_office_table();
    dirvault.BeginUpdate();
    dirvault.WriteLong(at, value);
    dirvault.EndUpdate();
    s->ClosePostOffice();
  }

  // Applies after a failed open as well as after a close: a file that was opened before the
  // failure must not stay attached to the session.
  static void ExpectClosed(const Session& s) {
    EXPECT_FALSE(s.PostOfficeOpen());
    EXPECT_EQ(s.post_office_table(), nullptr);
    EXPECT_EQ(s.message_file(), nullptr);
    EXPECT_EQ(s.user_file(), nullptr);
  }
};

TEST_F(SessionOpenTest, NewSessionOpensNothingAndHasTheDefaultCacheAndLog) {
  // The directory is given with a trailing backslash, which the session drops; otherwise JoinPath
  // would produce two in a row. The last argument, 0, selects the default cache size.
  Session s(dir_.path() + "\\", "CLIENT", 3, 0);
  EXPECT_EQ(s.directory(), dir_.path());
  EXPECT_EQ(s.JoinPath("dirvault"), dir_.path() + "\\dirvault");
  EXPECT_TRUE(s.read_only());
  EXPECT_TRUE(s.usable());
  EXPECT_TRUE(s.receipt_mode());
  EXPECT_EQ(s.login_state(), 0);
  EXPECT_EQ(s.client_stamp().api_level, 100);
  ASSERT_TRUE(s.has_page_cache());
  EXPECT_EQ(s.page_cache()->size(), PageCache::kDefaultBuffers);
  for (int i = 0; i < s.page_cache()->size(); ++i) {
    EXPECT_EQ(s.page_cache()->descriptor(i).owner, kNoOwner);
  }
  ASSERT_NE(s.log(), nullptr);
  EXPECT_EQ(s.log()->client_name(), "CLIENT");
  EXPECT_EQ(s.post_office_table(), nullptr);
  // Constructing the session must not touch the disk; only OpenPostOffice does.
  EXPECT_EQ(faults_.Calls(FaultOp::kOpen), 0);

  // The cache argument counts kilobytes: 8 KB divided into 512-byte pages gives 16 buffers. A
  // negative size yields a session with neither cache nor log, so both accessors have to cope with
  // that.
  Session eight_kb(dir_.path(), "", 0, 8);
  EXPECT_EQ(eight_kb.page_cache()->size(), 16);
  Session refused(dir_.path(), "", 0, -1);
  EXPECT_FALSE(refused.has_page_cache());
  EXPECT_EQ(refused.log(), nullptr);
}

// Every blank post office the builder writes opens and closes.
TEST_F(SessionOpenTest, OpensAndClosesBlankPostOfficesOfEveryCipherKind) {
  for (std::uint8_t kind : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(kind));
    PostOfficeSetup setup;
    setup.root_key = TestKeyRecord(kind, 7);
    Build(setup);
    auto s = OpenedSession();
    ASSERT_TRUE(s->PostOfficeOpen());
    EXPECT_FALSE(s->read_only());
    EXPECT_EQ(s->post_office_table()->open_mode(), kOpenReadWrite);
    EXPECT_EQ(s->message_file()->open_mode(), kOpenReadWrite);
    EXPECT_EQ(s->post_office_table()->cipher().kind(), kind);
    // The message file does not simply take over the root key's kind: kind 0 stays 0, while 1 and
    // 2 both become 2. With root kind 1 the two files therefore use different ciphers.
    EXPECT_EQ(s->message_file()->cipher().kind(), kind == 0 ? 0 : 2);
    EXPECT_EQ(s->post_office_table()->log(), s->log());
    // The header and the post office's name read through the cache.
    const DBP name = s->post_office_table()->ReadLong(header::kName);
    // Eleven bytes are the ten letters of the name and the zero that ends it.
    EXPECT_STREQ(reinterpret_cast<const char*>(s->post_office_table()->GetRecordForRead(name, 11)), "HEADOFFICE");
    s->ClosePostOffice();
    ExpectClosed(*s);
    // The same session object can be opened again after a close, so closing must reset everything
    // that opening checks.
    EXPECT_EQ(s->OpenPostOffice(), err::kOk);
    s->ClosePostOffice();
  }
}

TEST_F(SessionOpenTest, CopiesThePostOfficeFlagsAndKeepsAReadOnlyPostOfficeReadOnly) {
  PostOfficeSetup setup;
  setup.flags = PostOfficeRecord::kFlagA | PostOfficeRecord::kReadOnly | PostOfficeRecord::kFlagC;
  Build(setup);
  auto s = OpenedSession();
  EXPECT_TRUE(s->flag_a());
  // None of the three flags set above turns this one on, which shows that the flags are copied one
  // by one.
  EXPECT_FALSE(s->mail_directory_updates());
  EXPECT_TRUE(s->flag_c());
  EXPECT_TRUE(s->read_only());
  EXPECT_EQ(s->post_office_table()->open_mode(), kOpenReadOnly);
  EXPECT_EQ(s->message_file()->open_mode(), kOpenReadOnly);

  // A change reopens the file read-write around its lock only.
  UserPT& dirvault = *s->post_office_table();
  dirvault.BeginUpdate();
  EXPECT_EQ(dirvault.open_mode(), kOpenReadWrite);
  dirvault.WriteWord(PostOfficeBuilder::kPostOfficeRecord + 100, 0x1234);
  dirvault.EndUpdate();
  EXPECT_EQ(dirvault.open_mode(), kOpenReadOnly);
  // A second session reads the word, so the value must have reached the file and not just the
  // cache of the session that wrote it.
  EXPECT_EQ(OpenedSession()->post_office_table()->ReadWord(PostOfficeBuilder::kPostOfficeRecord + 100), 0x1234);
}

TEST_F(SessionOpenTest, ShutDownFlagRefusesBeforeAnyDatabaseFileIsOpened) {
  Build();
  dir_.WriteFile("twpodown", "");
  auto s = NewSession();
  EXPECT_EQ(s->OpenPostOffice(), err::kShutDown);
  // The fault layer counts attempts to open a file. One call means the flag was found before
  // dirvault or msgvault was tried.
  EXPECT_EQ(faults_.Calls(FaultOp::kOpen), 1);  // only the flag file
  ExpectClosed(*s);
  std::filesystem::remove(dir_.File("twpodown"));
  EXPECT_EQ(s->OpenPostOffice(), err::kOk);
  // Opening twice is refused, but the refusal must not close or disturb the post office that is
  // already open.
  EXPECT_EQ(s->OpenPostOffice(), err::kCantOpenDatabase);  // already open
  EXPECT_TRUE(s->PostOfficeOpen());
}

TEST_F(SessionOpenTest, LowestAllowedClientVersionAboveTheProgramsIsFatal) {
  PostOfficeSetup setup;
  // The limit is inclusive: with a minimum of 5, client version 4 ends in a fatal error that makes
  // the session unusable, while version 5 opens normally.
  setup.min_client_version = 5;
  Build(setup);
  auto old = NewSession(4);
  EXPECT_EQ(FatalCode([&] { old->OpenPostOffice(); }), err::kProgramTooOld);
  EXPECT_FALSE(old->usable());
  EXPECT_EQ(OpenedSession(5)->client_version(), 5);
}

TEST_F(SessionOpenTest, UnknownFormatLevelIsReportedThenRefused) {
  PostOfficeSetup setup;
  setup.format_level = 5;
  Build(setup);
  // The code goes two ways: the hook receives the precise reason, while the caller only gets the
  // general kCantOpenDatabase. Unlike a program that is too old, this leaves the session usable.
  g_reported.clear();
  SetErrorHook(RecordReported);
  auto s = NewSession();
  EXPECT_EQ(s->OpenPostOffice(), err::kCantOpenDatabase);
  EXPECT_EQ(g_reported, std::vector<EngineError>{err::kBadFormatLevel});
  ExpectClosed(*s);
  EXPECT_TRUE(s->usable());
}

TEST_F(SessionOpenTest, MissingFilesAndAFailingNetworkTestCannotOpen) {
  Build();
  auto s = NewSession();

  // Renaming keeps the bytes, so the file can be put back and the same session tried again. With
  // msgvault away, dirvault has already been opened and must be released on the way out.
  std::filesystem::rename(dir_.File("msgvault"), dir_.File("msgvault.away"));
  EXPECT_EQ(s->OpenPostOffice(), err::kCantOpenDatabase);
  ExpectClosed(*s);
  std::filesystem::rename(dir_.File("msgvault.away"), dir_.File("msgvault"));

  std::filesystem::rename(dir_.File("dirvault"), dir_.File("dirvault.away"));
  EXPECT_EQ(s->OpenPostOffice(), err::kCantOpenDatabase);
  ExpectClosed(*s);
  std::filesystem::rename(dir_.File("dirvault.away"), dir_.File("dirvault"));

  // nftcheck is there, but what is written to it never comes back.
  dir_.WriteFile("nftcheck", "");
  // The network test runs only when nftcheck exists. Every write fails until ClearFaults, which
  // must come before the last open, since that one has to pass the same test.
  faults_.FailAlways(FaultOp::kWrite, kDosAccessDenied);
  EXPECT_EQ(s->OpenPostOffice(), err::kCantOpenDatabase);
  ExpectClosed(*s);
  faults_.ClearFaults();
  EXPECT_EQ(s->OpenPostOffice(), err::kOk);  // a working network passes
}

// The fifth open is hit by counting: flag file 1, dirvault 2, nftcheck 3, msgvault 4, dirvault for
// writing 5. Any change to the opening order moves the fault to another file and means adjusting
// the number. At this point the error is fatal and not a returned code.
TEST_F(SessionOpenTest, FailingReopenForWritingIsFatal) {
  Build();
  auto s = NewSession();
  // The flag test, dirvault, nftcheck and msgvault open; the reopen of
  // dirvault for writing (after its close) does not.
  faults_.FailNth(FaultOp::kOpen, 5, kDosAccessDenied);
  EXPECT_EQ(FatalCode([&] { s->OpenPostOffice(); }), err::kCantOpenDatabase);
}

// Damaged or foreign files give a clear engine error, never a crash.
TEST_F(SessionOpenTest, DamagedDirvaultGivesAnEngineError) {
  // Each case holds its damage as a function, because it has to run after the loop has built a
  // fresh post office.
  struct Case {
    const char* what;
    std::function<void()> damage;
    EngineError open_result;  // or the fatal code
    bool fatal;
  };
  // Pages are 512 bytes, with the header in page 0 and the key page at 512 to 1023. Offset 600
  // therefore falls in the key page, and 1024 + 480 leaves only 32 bytes before the page ends at
  // 1536. A file cut to 1024 bytes keeps just those first two pages. The wrong end pointer does
  // not stop the opening, so that case expects kOk.
  const std::vector<Case> cases = {
      {"empty file", [this] { dir_.WriteFile("dirvault", ""); }, err::kCantOpenDatabase, false},
      {"cut inside page 0",
       [this] { std::filesystem::resize_file(dir_.File("dirvault"), 100); },
       err::kSeekFailed, true},
      {"cut after the key page",
       [this] { std::filesystem::resize_file(dir_.File("dirvault"), 1024); },
       err::kCantOpenDatabase, false},
      {"main record in the key page",
       [this] { PatchHeaderLong(header::kMainRecord, 600); }, err::kCantOpenDatabase, false},
      {"main record across the page end",
       [this] { PatchHeaderLong(header::kMainRecord, 1024 + 480); }, err::kCantOpenDatabase,
       false},
      {"main record beyond the file",
       [this] { PatchHeaderLong(header::kMainRecord, 40 * 512); }, err::kCantOpenDatabase,
       false},
      {"end pointer past the file's end",
       [this] { PatchHeaderLong(header::kEndPointer, 0x7FFFFFF0); }, err::kOk, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    c.damage();
    auto s = NewSession();
    EngineError result = 0;
    // FatalCode gives kOk when nothing fatal happened. After a fatal error the assignment to
    // result is never reached and it keeps its 0, so only the fatal code is compared in that
    // branch.
    const EngineError fatal = FatalCode([&] { result = s->OpenPostOffice(); });
    if (c.fatal) {
      EXPECT_EQ(fatal, c.open_result);
    } else {
      EXPECT_EQ(fatal, err::kOk);
      EXPECT_EQ(result, c.open_result);
      EXPECT_EQ(s->PostOfficeOpen(), c.open_result == err::kOk);
    }
  }
}

}  // namespace
}  // namespace po
