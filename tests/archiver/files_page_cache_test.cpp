// The archiver's page cache and update bracket on a real dirvault: slots
// and replacement, the end-pointer revalidation, pages past the end, the
// bracket's states, the checks of a DBP and the read-back of a write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/dos_calls.h"
#include "archiver/files/io_retry_log.h"
#include "archiver/storage/space_allocation.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "engine/storage/allocator.h"
#include "engine/storage/page_table_store.h"
#include "tests/archiver/files_test_fixture.h"
#include "tests/support/forwarding_env.h"

namespace po::archiver {
namespace {

// Each test starts with dirvault open as file number 0 and unlocked. Offsets below turn into pages
// by dividing by 512, so 1024 is the start of page 2 and 2560 the start of page 5.
class PageCacheTest : public test::ArchiverTest {
 protected:
  void SetUp() override {
    Build(Kind());
    OpenDirvault(dirvault_);
  }
  // Virtual so that a derived fixture can build its post office with another key kind. SetUp runs
  // after construction, so the override is the one called.
  virtual std::uint8_t Kind() const { return 2; }

  // Grows dirvault by a few pages of 300-byte records; returns the new end.
  Dbp Grow(int records) {
    // Allocation changes the file and so needs the bracket. The long at offset 0 is the end
    // pointer, read again after the unlock.
    LockDbFile(dirvault_);
    for (int i = 0; i < records; ++i) AllocateDbSpace(dirvault_, 0, 300);
    UnlockDbFile(dirvault_);
    return ReadDbLong(dirvault_, 0);
  }

  // Whether another open of dirvault gets the lock of its bytes 0-511.
  int CachedPagesOf(std::int32_t owner) {
    // Counts the cache pages whose owner is the given file number; dirvault is number 0.
    int count = 0;
    for (const CachePage& page : ThePageCache().pages()) count += page.owner == owner ? 1 : 0;
    return count;
  }

  DbFileObject dirvault_;
};

TEST_F(PageCacheTest, PageZeroStaysInSlotZeroAndIsNeverReloadedForItself) {
  Grow(6);
  ReadDbLong(dirvault_, 1024);
  ReadDbLong(dirvault_, 1536);
  // Pages 0, 2 and 3 are in the cache by now. Three more reads of page 0 and one at 1030, which is
  // still page 2 (1030 / 512 = 2), must therefore leave the count unchanged.
  const int reads = faults_.Calls(FaultOp::kRead);
  for (int i = 0; i < 3; ++i) ReadDbLong(dirvault_, 0);
  ReadDbLong(dirvault_, 1030);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), reads);
  EXPECT_EQ(dirvault_.mapped_pages[0], 0);
}

TEST_F(PageCacheTest, ADbpAtTheCachedEndReloadsPageZeroAndFindsAnotherStationsRecord) {
  // Brings page 0 into the cache, with the end pointer as it stands before the other station
  // writes.
  const Dbp end = ReadDbLong(dirvault_, 0);
  ReadDbLong(dirvault_, 1024);
  ASSERT_EQ(CachedPagesOf(0), 2);
  // Another station appends a record at the end.
  DBP theirs = 0;
  {
    // The session goes through the other engine and changes the file directly, so the archiver's
    // cached page 0 keeps the old end pointer.
    Session session(dir_.path(), "", 0, 0);
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    PageTableStore store(*session.post_office_table());
    store.BeginUpdate();
    theirs = StoreBytes(6, "fresh", store);
    store.EndUpdate();
    session.ClosePostOffice();
  }
  // The new record must lie at or past the cached end, or the mapping below would succeed without
  // reloading page 0 and the test would show nothing.
  ASSERT_GE(theirs, end);
  const std::uint32_t stamp = ThePageCache().page(dirvault_.cache_index[0]).stamp;
  const int index = dirvault_.cache_index[0];
  EXPECT_EQ(std::memcmp(MapDbOffset(dirvault_, theirs, 6), "fresh", 6), 0);
  EXPECT_EQ(dirvault_.cache_index[0], index);  // page 0 came back into its own cache page
  EXPECT_GT(ThePageCache().page(index).stamp, 0u);
  EXPECT_GE(ThePageCache().page(index).stamp, stamp);
  EXPECT_EQ(CachedPagesOf(0), 2);  // page 0 and the new record's page
}

// A DBP the file does not hold ends the program; nothing is written.
TEST_F(PageCacheTest, DbpsOutsideTheFilesRecordsAreRefused) {
  // Offsets 512 to 1023 hold the key block, not records. The last two bytes of a record page, 510
  // and 511, are its check, so a long at 1024 + 508 would cover bytes 508 to 511 and run into it.
  // 0xFFFFFFF0 is -16 when taken as a signed long.
  const Dbp end = ReadDbLong(dirvault_, 0);
  struct Case {
    const char* what;
    Dbp dbp;
    std::uint32_t size;
  } cases[] = {
      {"in the key block", 512, 4},
      {"at the key block's end", 1020, 4},
      {"reaching the page check", 1024 + 508, 4},
      {"the page check itself", 1024 + 510, 2},
      {"at the end pointer", end, 4},
      {"far past it", 0x7FFFFF00u, 4},
      {"negative as a long", 0xFFFFFFF0u, 4},
  };
  for (const Case& c : cases) {
    const test::Ending ending = EndOf([&] { ReadDbLong(dirvault_, c.dbp); });
    EXPECT_EQ(ending.code, 1) << c.what;
    EXPECT_EQ(ending.text, "Database pointer out of range.\n") << c.what;
    // The fixture's way out abandons the open files before it throws, so each case needs dirvault
    // opened afresh.
    OpenDirvault(dirvault_);
  }
}

TEST_F(PageCacheTest, AFatalEndInsideABracketLeavesTheFileAsItWas) {
  // Taken before the bracket, to compare the whole file byte for byte afterwards.
  const std::string before = dir_.ReadFile("dirvault");
  const test::Ending ending = EndOf([&] {
    LockDbFile(dirvault_);
    AllocateDbSpace(dirvault_, 0, 40);
    WriteDbLong(dirvault_, 66, 12345);
    // Offset 600 lies in the key block, so this read ends the program while the allocation and the
    // write above are still only in the cache.
    ReadDbLong(dirvault_, 600);
  });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(dir_.ReadFile("dirvault"), before);
  // The lock went with it.
  EXPECT_TRUE(AnotherStationCanLock("dirvault"));
}

TEST_F(PageCacheTest, WritingOutsideABracketIsRefused) {
  // Offset 66 is a valid place to write inside a bracket, as other tests do; without the lock the
  // call ends with the same text as a bad pointer.
  const test::Ending ending = EndOf([&] { WriteDbLong(dirvault_, 66, 1); });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "Database pointer out of range.\n");
}

TEST_F(PageCacheTest, TheBracketRefusesToBeTakenOrLeftTwice) {
  EXPECT_EQ(EndOf([&] { UnlockDbFile(dirvault_); }).text, "Database file already unlocked.\n");
  // The fatal end above abandoned the file, so the second half needs it open again.
  OpenDirvault(dirvault_);
  const test::Ending twice = EndOf([&] {
    LockDbFile(dirvault_);
    LockDbFile(dirvault_);
  });
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.text, "Database file already locked.\n");
}

TEST_F(PageCacheTest, AFileLockedForGoodIgnoresBracketsAndKeepsItsLock) {
  CloseDbFile(dirvault_, true);
  // This flag takes the lock at the open and holds it until the close; the lock and unlock calls
  // in between leave the state as it is.
  OpenDirvault(dirvault_, kOpenLockedForGood);
  EXPECT_EQ(dirvault_.lock_state, kLockedForGood);
  LockDbFile(dirvault_);
  EXPECT_EQ(dirvault_.lock_state, kLockedForGood);
  WriteDbLong(dirvault_, 66, 4242);
  // False, because no bracket was ended here. The lock check after it shows that other opens are
  // still kept out.
  EXPECT_FALSE(UnlockDbFile(dirvault_));
  EXPECT_EQ(dirvault_.lock_state, kLockedForGood);
  EXPECT_FALSE(AnotherStationCanLock("dirvault"));
  // The close is what releases the lock. Reading 4242 after a new open shows that the change
  // reached the file too.
  CloseDbFile(dirvault_, true);
  EXPECT_TRUE(AnotherStationCanLock("dirvault"));
  OpenDirvault(dirvault_);
  EXPECT_EQ(ReadDbLong(dirvault_, 66), 4242u);
}

TEST_F(PageCacheTest, AFatalEndDropsTheChangesOfAFileLockedForGood) {
  CloseDbFile(dirvault_, true);
  OpenDirvault(dirvault_, kOpenLockedForGood);
  const std::string before = dir_.ReadFile("dirvault");
  const test::Ending ending = EndOf([&] {
    WriteDbLong(dirvault_, 66, 4242);
    // Offset 700 is in the key block and ends the program, so the changed page never gets to the
    // file.
    ReadDbLong(dirvault_, 700);
  });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(dir_.ReadFile("dirvault"), before);
  EXPECT_TRUE(AnotherStationCanLock("dirvault"));
}

// Before any password was checked: dropping the pages must not drop the
// cipher, or the next bracket would read and write the file as plain.
TEST_F(PageCacheTest, DroppingPagesKeepsTheFilesCipher) {
  ASSERT_FALSE(PasswordVerified());
  DropCachedPages(dirvault_);
  LockDbFile(dirvault_);
  // The word at 118 comes out as 6 when page 0 is deciphered, so a lost cipher would show here,
  // before the write.
  EXPECT_EQ(ReadDbWord(dirvault_, 118), 6);
  WriteDbLong(dirvault_, 66, 777);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  // The other engine reads the file independently. It would not find 777 if the page had been
  // written without the cipher.
  Session session(dir_.path(), "", 0, 0);
  ASSERT_EQ(session.OpenPostOffice(), err::kOk);
  EXPECT_EQ(session.post_office_table()->ReadLong(66), 777u);
  session.ClosePostOffice();
}

// Page 0 is read before its level turns the check on. A damaged page 0 is
// kept as read until a password has been checked; after that it is read
// again under the check, which fails.
TEST_F(PageCacheTest, ADamagedPageZeroIsReadAgainUnderTheCheckOnceAPasswordWasUsed) {
  CloseDbFile(dirvault_, true);
  std::string bytes = dir_.ReadFile("dirvault");
  // One flipped bit in page 0, away from the word at 118, so the damage is seen by the page check
  // and not by the value read below.
  bytes[300] ^= 0x01;
  dir_.WriteFile("dirvault", bytes);
  OpenDirvault(dirvault_);
  EXPECT_EQ(dirvault_.page_check, 1);
  EXPECT_EQ(ReadDbWord(dirvault_, 118), 6);
  CloseDbFile(dirvault_, true);

  PasswordBlock block{};
  // Encoding a password is what changes the outcome: the same open and read now end in a reading
  // error, where they passed above.
  EncodePassword(kNoHandle, block, 1);
  const test::Ending ending = EndOf([&] {
    OpenDirvault(dirvault_);
    ReadDbWord(dirvault_, 118);
  });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "NFT ERROR: Reading  database file failed.\n");
}

TEST_F(PageCacheTest, APageBelowTheEndPastTheFilesEndReadsAsZerosAndTheUnlockReopens) {
  // The length is taken from the file itself, so that the end pointer can be moved past it by a
  // known amount.
  const std::uint32_t length = static_cast<std::uint32_t>(dir_.ReadFile("dirvault").size());
  LockDbFile(dirvault_);
  // Raises the end pointer by 2048 bytes without growing the file. The offset length + 100 is then
  // below the end and passes the range check, although the file has no such bytes yet.
  WriteDbLong(dirvault_, 0, length + 2048);
  const int opens = faults_.Calls(FaultOp::kOpen);
  const std::uint8_t* page = MapDbOffset(dirvault_, length + 100, 16);
  EXPECT_EQ(std::vector<std::uint8_t>(page, page + 16), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(dirvault_.reopen_flag, 1);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  // The flag set by the page past the file's end costs exactly one more open at the unlock, which
  // also clears the flag.
  EXPECT_EQ(faults_.Calls(FaultOp::kOpen), opens + 1);
  EXPECT_EQ(dirvault_.reopen_flag, 0);
}

TEST_F(PageCacheTest, WhileReadOnlyTheFileIsWritableOnlyInsideTheBracket) {
  CloseDbFile(dirvault_, true);
  SetReadOnlyAccess(true);
  OpenDirvault(dirvault_);
  const int opens = faults_.Calls(FaultOp::kOpen);
  LockDbFile(dirvault_);
  WriteDbLong(dirvault_, 66, 99);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  // Two opens: the lock reopens the file for writing and the unlock goes back to read-only.
  EXPECT_EQ(faults_.Calls(FaultOp::kOpen), opens + 2);
  std::uint8_t byte = 0;
  std::uint32_t put = 0;
  // Writes straight to the handle, past the archiver's layer, to show that the handle itself
  // refuses writes after the bracket.
  EXPECT_NE(PosixEnv()->Write(dirvault_.handle, &byte, 1, &put), kDosOk);
  EXPECT_EQ(ReadDbLong(dirvault_, 66), 99u);
}

TEST_F(PageCacheTest, TheSlotGivenUpIsTheLeastRecentlyUsedCleanOne) {
  const Dbp end = Grow(10);
  // Page 6 covers bytes 3072 to 3583, so the end must be above 7 * 512 = 3584 for all pages read
  // below to be within range.
  ASSERT_GT(end, 7u * 512);
  LockDbFile(dirvault_);
  // Slot 0 is kept for page 0, so pages 2, 3 and 4 fill slots 1, 2 and 3 in that order. Page 2
  // stays in slot 1 because a changed page cannot be given up before it is written.
  WriteDbLong(dirvault_, 1024 + 100, 7);  // page 2, changed
  ReadDbLong(dirvault_, 1536);            // page 3
  ReadDbLong(dirvault_, 2048);            // page 4
  ReadDbLong(dirvault_, 2560);            // page 5: page 3 goes, not the older changed page 2
  EXPECT_EQ(dirvault_.mapped_pages[1], 2);
  EXPECT_EQ(dirvault_.mapped_pages[2], 5);
  EXPECT_EQ(dirvault_.mapped_pages[3], 4);
  ReadDbLong(dirvault_, 3072);  // page 6: page 4 is the oldest clean one
  EXPECT_EQ(dirvault_.mapped_pages[3], 6);
  // A page given up stays cached: asking again costs no read.
  const int reads = faults_.Calls(FaultOp::kRead);
  // Page 3 lost its slot to page 5 above but not its cache page, so it is mapped again from
  // memory.
  ReadDbLong(dirvault_, 1536);
  EXPECT_EQ(faults_.Calls(FaultOp::kRead), reads);
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  EXPECT_EQ(ReadDbLong(dirvault_, 1024 + 100), 7u);
}

TEST_F(PageCacheTest, TheClockRenumbersTheStampsWhenItWouldPassTheLongsRange) {
  // 0x7FFFFFFF is the largest signed 32-bit value, so the next stamp handed out would no longer
  // fit and the stamps have to be renumbered first.
  ThePageCache().page(dirvault_.cache_index[0]).stamp = 0x7FFFFFFFu;
  ReadDbLong(dirvault_, 1024);
  for (int i = 0; i < kCachePages; ++i) {
    if (i != dirvault_.cache_index[1]) {
      EXPECT_EQ(ThePageCache().page(i).stamp, static_cast<std::uint32_t>(i));
    }
  }
  // Renumbering gives the 24 cache pages the stamps 0 to 23, so the page just read gets 24 and the
  // clock stands there.
  EXPECT_EQ(ThePageCache().page(dirvault_.cache_index[1]).stamp, 24u);
  EXPECT_EQ(ThePageCache().clock(), 24u);
}

// Several files over one plain dirvault, each under its own file number.
class PlainPageCacheTest : public PageCacheTest {
 protected:
  std::uint8_t Kind() const override { return 0; }
};

TEST_F(PlainPageCacheTest, ACacheWithEveryPageMappedIsFull) {
  Grow(10);
  // The file objects live on the heap and outside the body: their addresses stay the same while
  // the vector grows, and they outlive the throw from inside the loop.
  std::vector<std::unique_ptr<DbFileObject>> files;
  const test::Ending ending = EndOf([&] {
    for (std::int32_t number = 1; number <= 6; ++number) {
      files.push_back(std::make_unique<DbFileObject>());
      InitDbFileObject(*files.back());
      files.back()->path = Path("dirvault");
      files.back()->file_number = number;
      OpenDbFile(*files.back(), 0);
      // Each file maps page 0 and these three pages. Six files would need 6 * 4 = 24 cache pages,
      // but dirvault_ still maps page 0 under its own number, so one of them finds no room.
      for (Dbp at : {1024u, 1536u, 2048u}) ReadDbLong(*files.back(), at);
    }
  });
  EXPECT_EQ(ending.code, 1);
  EXPECT_EQ(ending.text, "Page table full.\n");
}

// Bytes that come back different from what was written, once.
class FlipOnceEnv : public po::test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  bool armed = false;
  DosError Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) override {
    const DosError error = ForwardingEnv::Read(h, buf, n, got);
    // Disarms itself before changing the byte, so the next attempt gets the true bytes. The XOR
    // with a nonzero value makes sure that the byte differs.
    if (armed && error == kDosOk && *got > 0) {
      armed = false;
      static_cast<std::uint8_t*>(buf)[0] ^= 0x55;
    }
    return error;
  }
};

TEST_F(PageCacheTest, AReadBackThatDiffersOnceLeavesOneWarningLine) {
  // A line is added only when the log already exists, so an empty one is put there first.
  dir_.WriteFile("nfterror.log", "");
  Grow(12);
  LockDbFile(dirvault_);
  WriteDbLong(dirvault_, 5 * 512 + 20, 0xABCD);  // page 5 only
  FlipOnceEnv flip(&faults_);
  ScopedEnv use(&flip);
  // Armed only after page 5 has been loaded and changed, so the read that gets the wrong byte is
  // the read-back at the unlock.
  flip.armed = true;
  ASSERT_TRUE(UnlockDbFile(dirvault_));
  // 5 * 512 is 2560, or A00 in hexadecimal. The second attempt succeeds, hence "tried 2". The year
  // 124 is 2024 less 1900, and the blank before the comma is left by the fixture's empty user
  // name.
  EXPECT_EQ(ErrorLog(), "3/9/124 2:05PM , KESTREL Ver 4.00, NFT WARNING: Verifying  dirvault offset A00 tried 2\r\n");
  // Without this the value would come from the cache and say nothing about the file.
  DropCachedPages(dirvault_);
  EXPECT_EQ(ReadDbLong(dirvault_, 5 * 512 + 20), 0xABCDu);
}

TEST_F(PageCacheTest, TheLogLineTakesTheProgramsWordsAndForms) {
  // These texts are shared by the whole program; the fixture's destructor puts the defaults back.
  IoLogTexts& texts = TheIoLogTexts();
  texts.warning = "|W|";
  texts.reading = "<r>";
  texts.offset = "@";
  texts.tried = "#";
  texts.date_text = [] { return std::string("D"); };
  texts.time_text = [] { return std::string("T"); };
  texts.user_name = [] { return std::string("Mary Ann Smith"); };
  // Only the part after the last backslash is logged, and the offset is in upper-case hexadecimal
  // without leading zeros. The false picks the warning text.
  EXPECT_EQ(BuildIoLogLine("M:\\TWDATA\\USR00012", 0x1A00, false, IoKind::kReading, 3),
            "D T Mary Ann Smith, KESTREL Ver 4.00|W|<r>USR00012@1A00#3\r\n");
}

}  // namespace
}  // namespace po::archiver
