/*
 * Checks reading and writing of files whose data is column-scrambled and, when the file has a key,
 * enciphered as well. Opening a file reads its key header under the key source, which is the root
 * cipher or the cipher of another file, and takes the file's own key from it; a header that fails
 * its check leaves the file plain. Keys thus form a chain from the root to dirvault to a mailbox,
 * and a source must be keyed before the file below it is opened. The fixture routes file calls
 * through an environment that can count them or make them fail.
 */
#include "engine/files/crypt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/files/block_crc.h"
#include "engine/files/column_scramble.h"
#include "engine/base/engine_error.h"
#include "engine/files/key_block.h"
#include "engine/session/session.h"
#include "platform/fault_env.h"
#include "tests/support/fatal_code.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t n, int salt = 0) {
  Bytes bytes(n);
  // The i >> 8 term tells one stretch of 256 bytes from the next, since i * 5 alone repeats there;
  // the salt shifts the whole pattern so that two files can hold different data.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 5 + salt + (i >> 8));
  return bytes;
}

class CryptTest : public ::testing::Test {
 protected:
  CryptTest()
      : faults_(PosixEnv()),
        scoped_(&faults_),
        session_(dir_.path(), "", 0, 0),
        root_(FileCipher::FromKeyRecord(test::TestKeyRecord(2, 5))),
        plain_root_(FileCipher::FromKeyRecord(test::TestKeyRecord(0))) {}

  // Creates `name` keyed like a database file below `source`: a key header
  // with `own` and one page of data at 1024.
  void MakeFile(const std::string& name, const FileCipher* source, const KeyRecord& own, const Bytes& page) {
    Crypt file(&session_, dir_.File(name), source);
    ASSERT_TRUE(file.Create());
    // Comes before the header is written because the header is enciphered under the source's key;
    // a reader with another source finds that it fails its check.
    file.KeyFromSource();
    ASSERT_TRUE(file.WriteKeyHeader(own));
    // The key header takes up the page at 512, so data starts at 1024.
    ASSERT_TRUE(file.Seek(1024));
    ASSERT_EQ(file.WriteScrambled(static_cast<std::uint32_t>(page.size()), page.data()), page.size());
    file.Close();
  }

  Bytes ReadBack(Crypt& file, std::uint32_t offset, std::uint32_t n) {
    Bytes bytes(n);
    // The n bytes are read as one unit, so offset and n must match a unit as it was written.
    EXPECT_TRUE(file.Seek(static_cast<std::int32_t>(offset)));
    EXPECT_EQ(file.ReadScrambled(bytes.data(), n), n);
    return bytes;
  }

  Bytes OnDisk(const std::string& name, std::size_t offset, std::size_t n) {
    // Goes past Crypt to the raw bytes of the file. The range must lie inside the file, as the
    // iterators are not checked.
    const std::string all = dir_.ReadFile(name);
    return Bytes(all.begin() + static_cast<long>(offset), all.begin() + static_cast<long>(offset + n));
  }

  // Declared first and so destroyed last: the directory outlives the session that works in it. For
  // the same reason scoped_ follows faults_, whose address it takes.
  test::TempDir dir_;
  FaultEnv faults_;
  ScopedEnv scoped_;
  Session session_;
  FileCipher root_;
  FileCipher plain_root_;
};

TEST_F(CryptTest, EncipheredFileReadsBackThroughItsKeyHeader) {
  const Bytes page = Pattern(512);
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), page);
  Bytes scrambled(512);
  ColumnScramble::Scramble(page.data(), scrambled.data(), 512);
  EXPECT_NE(OnDisk("dirvault", 1024, 512), scrambled) << "the bytes on disk are enciphered";

  Crypt file(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadOnly));
  EXPECT_EQ(file.cipher().kind(), 2);
  // Reading the key header leaves no trace in the position, and a caller has to seek to its data.
  EXPECT_EQ(file.Tell(), 0u);
  EXPECT_EQ(ReadBack(file, 1024, 512), page);
}

TEST_F(CryptTest, PlainKeySourceOrNoneKeepsTheFilePlainButScrambled) {
  const Bytes page = Pattern(512);
  MakeFile("dirvault", &plain_root_, test::TestKeyRecord(0), page);
  Bytes scrambled(512);
  ColumnScramble::Scramble(page.data(), scrambled.data(), 512);
  EXPECT_EQ(OnDisk("dirvault", 1024, 512), scrambled);
  // The casts give both elements one type, without which the list could not be formed from an
  // address and nullptr.
  for (const FileCipher* source : {static_cast<const FileCipher*>(&plain_root_), static_cast<const FileCipher*>(nullptr)}) {
    Crypt file(&session_, dir_.File("dirvault"), source);
    ASSERT_TRUE(file.Open(kOpenReadOnly));
    EXPECT_TRUE(file.cipher().IsPlain());
    EXPECT_EQ(ReadBack(file, 1024, 512), page);
  }
}

TEST_F(CryptTest, UnitsMustBeReadAsTheyWereWritten) {
  const Bytes page = Pattern(512);
  MakeFile("dirvault", &root_, test::TestKeyRecord(1, 3), page);
  Crypt file(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadOnly));
  Bytes halves = ReadBack(file, 1024, 256);
  const Bytes second = ReadBack(file, 1280, 256);
  halves.insert(halves.end(), second.begin(), second.end());
  EXPECT_NE(halves, page);
  // The same bytes read as one unit of 512 are right, so the mismatch above comes from the unit
  // size and not from the file.
  EXPECT_EQ(ReadBack(file, 1024, 512), page);
}

TEST_F(CryptTest, MailboxIsKeyedBelowDirvaultWithAFreshKey) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  Crypt dirvault(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(dirvault.Open(kOpenReadOnly));

  const Bytes mail = Pattern(1024, 77);
  {
    // The mailbox gets the address of dirvault's cipher, so dirvault stays open and in scope until
    // the last mailbox here is done with it.
    Crypt mailbox(&session_, dir_.File("usr5"), &dirvault.cipher());
    ASSERT_TRUE(mailbox.Create());
    mailbox.KeyFromSource();
    ASSERT_TRUE(mailbox.WriteNewKeyHeader());
    // The source's key serves for the header; afterwards the mailbox works with the new key that
    // the header carries.
    EXPECT_NE(mailbox.cipher().working_key(), dirvault.cipher().working_key());
    ASSERT_TRUE(mailbox.Seek(1024));
    ASSERT_EQ(mailbox.WriteScrambled(1024, mail.data()), 1024u);
  }
  Crypt reopened(&session_, dir_.File("usr5"), &dirvault.cipher());
  ASSERT_TRUE(reopened.Open(kOpenReadOnly));
  EXPECT_EQ(reopened.cipher().kind(), 2);
  EXPECT_EQ(ReadBack(reopened, 1024, 1024), mail);

  // Under the root key instead of dirvault's the key header fails its
  // check: the file is then read as plain, without an error.
  Crypt wrong(&session_, dir_.File("usr5"), &root_);
  ASSERT_TRUE(wrong.Open(kOpenReadOnly));
  EXPECT_TRUE(wrong.cipher().IsPlain());
}

TEST_F(CryptTest, DamagedOrMissingKeyHeaderLeavesTheFilePlain) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  std::string bytes = dir_.ReadFile("dirvault");
  // Byte 600 lies in the key header page, 512 to 1023, and one changed bit there is enough to fail
  // the check.
  bytes[600] = static_cast<char>(bytes[600] ^ 1);
  dir_.WriteFile("damaged", bytes);
  // 900 bytes end inside the key header page, so the header cannot be read whole.
  dir_.WriteFile("short", bytes.substr(0, 900));
  dir_.WriteFile("empty", "");
  for (const char* name : {"damaged", "short", "empty"}) {
    Crypt file(&session_, dir_.File(name), &root_);
    ASSERT_TRUE(file.Open(kOpenReadOnly)) << name;
    EXPECT_TRUE(file.cipher().IsPlain()) << name;
  }
}

TEST_F(CryptTest, ShortReadGivesZeroAndNoBytesPastTheBuffer) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  dir_.WriteFile("truncated", dir_.ReadFile("dirvault").substr(0, 1024 + 100));
  Crypt file(&session_, dir_.File("truncated"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadOnly));
  Bytes page(512, 0xEE);
  ASSERT_TRUE(file.Seek(1024));
  // 100 of the 512 bytes are there, yet the result is 0 and not 100: a unit that is not complete
  // cannot be unscrambled.
  EXPECT_EQ(file.ReadScrambled(page.data(), 512), 0u);
  Bytes two_pages(1024, 0xEE);
  // From 512 the file has 612 bytes left, so a read of 1024 also starts well and falls short.
  ASSERT_TRUE(file.Seek(512));
  EXPECT_EQ(file.ReadScrambled(two_pages.data(), 1024), 0u);
}

TEST_F(CryptTest, WriteLeavesTheCallersBytesAndWriteInPlaceHoldsWhatWasWritten) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  Crypt file(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadWrite));
  const Bytes original = Pattern(512, 3);
  Bytes caller = original;
  ASSERT_TRUE(file.Seek(1536));
  EXPECT_EQ(file.Write(caller.data(), 512), 512u);
  EXPECT_EQ(caller, original);
  Bytes work(512);
  ASSERT_TRUE(file.Seek(2048));
  // With a work buffer given, the scrambling and enciphering happen there: afterwards it holds the
  // bytes as they are on disk, and the original is untouched.
  EXPECT_EQ(file.WriteScrambled(512, original.data(), work.data()), 512u);
  file.Close();
  EXPECT_EQ(OnDisk("dirvault", 2048, 512), work);
}

TEST_F(CryptTest, ScrambledBytesRoundTripOneAtATime) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  Crypt file(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadWrite));
  const Bytes data = Pattern(1024, 9);
  ScrambleBuffer out;
  ASSERT_TRUE(file.Seek(1536));
  for (std::uint8_t b : data) ASSERT_TRUE(file.PutScrambledByte(out, b));
  // The last byte filled the buffer and so wrote it out. With a length that does not end on a full
  // buffer, some bytes would still be waiting in it.
  EXPECT_EQ(out.fill, 0u);

  ScrambleBuffer in;
  ASSERT_TRUE(file.Seek(1536));
  Bytes back;
  std::uint8_t b = 0;
  while (back.size() < data.size() && file.GetScrambledByte(in, &b)) back.push_back(b);
  EXPECT_EQ(back, data);
  EXPECT_FALSE(file.GetScrambledByte(in, &b)) << "nothing more after the end";
}

TEST_F(CryptTest, LockBracketReopensReadWriteOnlyInAReadOnlyPostOffice) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  Crypt file(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadOnly));
  ASSERT_TRUE(session_.read_only());
  EXPECT_TRUE(file.LockForUpdate(0));
  // The file was opened read-only, so taking the lock has to reopen it for writing; the unlock
  // turns it back.
  EXPECT_EQ(file.open_mode(), kOpenReadWrite);
  EXPECT_EQ(file.cipher().kind(), 2) << "the reopen keeps the key";
  EXPECT_TRUE(file.UnlockAfterUpdate(0));
  EXPECT_EQ(file.open_mode(), kOpenReadOnly);
  EXPECT_EQ(ReadBack(file, 1024, 512), Pattern(512));

  // A post office that may be written keeps its files open read-write, and
  // the bracket is the plain lock and unlock.
  session_.set_read_only(false);
  ASSERT_TRUE(file.Open(kOpenReadWrite));
  // Taken after the opens above, so a difference can come only from the bracket that follows.
  const int opens = faults_.Calls(FaultOp::kOpen);
  EXPECT_TRUE(file.LockForUpdate(0));
  EXPECT_TRUE(file.UnlockAfterUpdate(0));
  EXPECT_EQ(file.open_mode(), kOpenReadWrite);
  EXPECT_EQ(faults_.Calls(FaultOp::kOpen), opens);
  // Counted over the whole test, with LockForUpdate called once in each of the two brackets.
  EXPECT_EQ(faults_.Calls(FaultOp::kLock), 2);
}

TEST_F(CryptTest, FailedReopenInTheLockBracketIsFatal) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  Crypt file(&session_, dir_.File("dirvault"), &root_);
  ASSERT_TRUE(file.Open(kOpenReadOnly));
  // Set after the first open has succeeded, so the open that fails is the one inside
  // LockForUpdate.
  faults_.FailAlways(FaultOp::kOpen, kDosAccessDenied);
  EXPECT_EQ(test::FatalCode([&] { file.LockForUpdate(0); }), err::kCantOpenDatabase);
  // After a fatal error the session can no longer be used.
  EXPECT_FALSE(session_.usable());
}

// A global, since the hook is a plain function and can capture nothing.
int g_reported = 0;
void NoteReport(std::int16_t code) { g_reported = code; }

TEST_F(CryptTest, KeySourceThatIsTheFileItselfIsReported) {
  MakeFile("dirvault", &root_, test::TestKeyRecord(2, 9), Pattern(512));
  Crypt file(&session_, dir_.File("dirvault"), nullptr);
  file.cipher() = root_;
  // The file's own cipher becomes its key source, the one arrangement in which opening would key
  // the file from itself.
  file.set_key_source(&file.cipher());
  SetErrorHook(NoteReport);
  g_reported = 0;
  // The open still succeeds; the mistake is only passed to the hook.
  EXPECT_TRUE(file.Open(kOpenReadOnly));
  // The hook is shared by the whole program and would otherwise go on catching the reports of
  // later tests.
  SetErrorHook(nullptr);
  EXPECT_EQ(g_reported, err::kKeyIntoItself);
}

}  // namespace
}  // namespace po
