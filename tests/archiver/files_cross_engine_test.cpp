// The archiver's layer and the mail engine on one post office, both ways,
// under root keys of kind 0, 1 and 2: pages, records and structures that
// one writes the other reads byte for byte, stored passwords made by one
// match in the other, and the directory audit still passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/dos_calls.h"
#include "archiver/storage/bitmap_slots.h"
#include "archiver/storage/index_tables.h"
#include "archiver/storage/number_lookups.h"
#include "archiver/storage/space_allocation.h"
#include "engine/files/db_header.h"
#include "engine/files/msg_pt.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "engine/storage/allocator.h"
#include "engine/storage/bitmap.h"
#include "engine/storage/block_table.h"
#include "engine/storage/message_space.h"
#include "engine/storage/page_table_store.h"
#include "tests/archiver/files_test_fixture.h"
#include "tests/support/directory_audit.h"
#include "tests/support/sample_post_office.h"

namespace po::archiver {
namespace {

// Every page below the end pointer but the key block, as the engine
// reads it (without the page check's two bytes).
std::vector<std::vector<std::uint8_t>> EnginePages(RecordStore& store) {
  std::vector<std::vector<std::uint8_t>> pages;
  const std::uint32_t end = store.ReadLong(0);
  for (std::uint32_t at = 0; at < end; at += 512) {
    // The key block at 512 still gets its 510 zero bytes, so a page's index stays its offset
    // divided by 512.
    pages.emplace_back(510);
    if (at != 512) store.ReadBytes(at, pages.back().data(), 510);
  }
  return pages;
}

std::vector<std::uint8_t> OurBytes(DbFileObject& file, Dbp at, std::uint32_t n) {
  // The bytes are copied out at once, so the result does not depend on how long the mapped pointer
  // stays valid.
  const std::uint8_t* p = MapDbOffset(file, at, n);
  return std::vector<std::uint8_t>(p, p + n);
}

// The same pages through our layer.
std::vector<std::vector<std::uint8_t>> OurPages(DbFileObject& file) {
  std::vector<std::vector<std::uint8_t>> pages;
  const std::uint32_t end = ReadDbLong(file, 0);
  for (std::uint32_t at = 0; at < end; at += 512) {
    // Zeros stand in for the key block just as in EnginePages, so page 1 compares equal without
    // being read.
    pages.push_back(at == 512 ? std::vector<std::uint8_t>(510) : OurBytes(file, at, 510));
  }
  return pages;
}


void ExpectSamePages(const std::vector<std::vector<std::uint8_t>>& ours,
                     const std::vector<std::vector<std::uint8_t>>& theirs) {
  // Equal counts are required before the loop indexes both lists. A failure here returns from this
  // helper but does not stop the calling test.
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t page = 0; page < ours.size(); ++page) {
    // Comparing inside EXPECT_TRUE makes a mismatch print the page number instead of two lists of
    // 510 bytes.
    EXPECT_TRUE(ours[page] == theirs[page]) << "page " << page;
  }
}

// The parameter is the kind of root key the post office is built with. In these tests one engine
// finishes and closes its files before the other opens them, so what is compared has gone through
// the disk.
class CrossEngineTest : public test::ArchiverTest, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  void SetUp() override { Build(GetParam()); }

  // Runs `body` on dirvault of a post office the engine opened, then closes it.
  template <typename Body>
  void WithEngineDirvault(Body&& body) {
    Session session(dir_.path(), "", 0, 0);
    // If this fails, the body is not run and the caller carries on, so callers need checks of
    // their own on what the body should have filled in.
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    PageTableStore store(*session.post_office_table());
    body(store);
    session.ClosePostOffice();
  }
};

TEST_P(CrossEngineTest, TheEnginesPagesReadBackByteForByte) {
  DBP text = 0;
  DBP entry = 0;
  std::vector<std::vector<std::uint8_t>> pages;
  WithEngineDirvault([&](PageTableStore& store) {
    // The changes are bracketed by BeginUpdate and EndUpdate, and the pages are copied after the
    // bracket closes, so they hold the finished state.
    store.BeginUpdate();
    text = StoreBytes(11, "hello world", store);
    entry = GetTableEntry(header::kSlotPositionTable, 4, 300, store);
    store.WriteLong(entry, 0x12345678);
    store.EndUpdate();
    pages = EnginePages(store);
  });

  DbFileObject dirvault;
  OpenDirvault(dirvault);
  // Three pages mean at least one beyond the first page and the key block. It also catches a body
  // that never ran, which would leave the list empty.
  ASSERT_GE(pages.size(), 3u);
  ExpectSamePages(OurPages(dirvault), pages);
  EXPECT_EQ(std::memcmp(MapDbOffset(dirvault, text, 11), "hello world", 11), 0);
  // The lookup must arrive at the very offset the engine handed out for number 300, not just at an
  // equal value.
  EXPECT_EQ(FindIndexEntry2(dirvault, header::kSlotPositionTable, 4, 300), entry);
  EXPECT_EQ(MessagePosition(dirvault, 300), 0x12345678);
  // The neighbours 299 and 301 were never written and read as 0, which shows that the entry landed
  // in its own place.
  EXPECT_EQ(MessagePosition(dirvault, 299), 0);
  EXPECT_EQ(MessagePosition(dirvault, 301), 0);
}

TEST_P(CrossEngineTest, OurAllocationsSlotsAndEntriesReadBackThroughTheEngine) {
  Dbp zeroed = 0, blob = 0, entry = 0;
  std::int32_t first = 0, second = 0;
  std::uint32_t end = 0;
  {
    DbFileObject dirvault;
    OpenDirvault(dirvault);
    // Allocations and writes are made while the lock is held; the unlock reports whether it
    // succeeded, so its result is asserted before the file is closed.
    LockDbFile(dirvault);
    zeroed = AllocateDbSpace(dirvault, 0, 30);
    blob = AppendDbBlob(dirvault, 5, "Hello");
    first = AllocateBitmapSlot(dirvault, header::kMessageSlotBitmap);
    second = AllocateBitmapSlot(dirvault, header::kMessageSlotBitmap);
    // Slots 1 and 2 are taken and 1 is given back, which leaves a gap below a used slot for the
    // engine to find.
    FreeBitmapSlot(dirvault, header::kMessageSlotBitmap, first);
    entry = GetIndexEntry2(dirvault, header::kSlotPositionTable, 4, 257);
    WriteDbLong(dirvault, entry, 4096);
    // The end pointer is read after the last allocation, so it covers all the space taken here.
    end = ReadDbLong(dirvault, 0);
    ASSERT_TRUE(UnlockDbFile(dirvault));
    CloseDbFile(dirvault, true);
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  WithEngineDirvault([&](PageTableStore& store) {
    EXPECT_EQ(store.ReadLong(0), end);
    // Just 5 bytes were stored, without a terminator; the zeroed sixth byte ends the string.
    char text[6] = {};
    store.ReadBytes(blob, text, 5);
    EXPECT_STREQ(text, "Hello");
    // The buffer starts as 0xEE so that a read which leaves it untouched cannot pass for zeros.
    std::vector<std::uint8_t> zeros(30, 0xEE);
    store.ReadBytes(zeroed, zeros.data(), zeros.size());
    EXPECT_EQ(zeros, std::vector<std::uint8_t>(30, 0));
    EXPECT_FALSE(TestBit(header::kMessageSlotBitmap, 1, store));
    EXPECT_TRUE(TestBit(header::kMessageSlotBitmap, 2, store));
    EXPECT_EQ(FindTableEntry(header::kSlotPositionTable, 4, 257, store), entry);
    EXPECT_EQ(po::GetMessagePosition(257, store), 4096);
    // The engine allocates on from where we left off, by the same rule.
    store.BeginUpdate();
    // The lowest free slot is handed out, so the engine gets the freed 1 and not 3.
    EXPECT_EQ(AllocateBit(header::kMessageSlotBitmap, store), 1);
    store.EndUpdate();
  });
}

TEST_P(CrossEngineTest, MessageDatabaseBlocksPassBothWays) {
  std::vector<std::uint8_t> ours(1024), theirs(1024);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The two patterns differ at every index: their difference is 6i + 1, which is odd and so
    // never a multiple of 256. Reading one side's data in place of the other's at the same index
    // therefore cannot pass.
    ours[i] = static_cast<std::uint8_t>(i * 7);
    theirs[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  // The engine writes two blocks at 512.
  {
    Session session(dir_.path(), "", 0, 0);
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    MsgPT& msg = *session.message_file();
    ASSERT_TRUE(msg.Seek(512));
    // The engine is given a copy, so `theirs` stays intact for the comparison even if writing
    // changes the buffer.
    std::vector<std::uint8_t> copy = theirs;
    ASSERT_EQ(msg.Write(copy.data(), 1024), 1024u);
    // Write has only buffered the 1024 bytes; this flush sends them on, and it must come before
    // the session closes and the archiver reads the file.
    ASSERT_EQ(msg.FlushBuffer(), 1024u);
    session.ClosePostOffice();
  }
  DbFileObject dirvault;
  OpenDirvault(dirvault);
  const FileHandle handle = DosOpen(Path("msgvault"), kModeReadWrite);
  ASSERT_NE(handle, kNoHandle);
  MessageFileCipher(handle);
  std::vector<std::uint8_t> got(100);
  // The data starts at 512, so position 1000 is byte 488 of it. The 100 bytes run to 1100 and
  // cross the block boundary at 1024, so parts of two blocks have to be deciphered and joined.
  DosSeek(handle, 1000);
  ASSERT_EQ(ReadDbFile(handle, 100, got.data()), 100u);
  EXPECT_EQ(got, std::vector<std::uint8_t>(theirs.begin() + 488, theirs.begin() + 588));
  // We write two blocks at 2048; the engine reads them.
  std::vector<std::uint8_t> copy = ours;
  // 2048 is a multiple of 512, so the 1024 bytes fill two whole blocks.
  DosSeek(handle, 2048);
  ASSERT_EQ(WriteDbFile(handle, 1024, copy.data()), 1024u);
  DosClose(handle);
  Session session(dir_.path(), "", 0, 0);
  ASSERT_EQ(session.OpenPostOffice(), err::kOk);
  MsgPT& msg = *session.message_file();
  // 2100 lies 52 bytes into the data written at 2048, and 900 bytes end at 3000, past the boundary
  // at 2560. The engine too must start inside one block and finish in the next.
  ASSERT_TRUE(msg.Seek(2100));
  std::vector<std::uint8_t> back(900);
  ASSERT_EQ(msg.Read(back.data(), 900), 900u);
  EXPECT_EQ(back, std::vector<std::uint8_t>(ours.begin() + 52, ours.begin() + 952));
  session.ClosePostOffice();
}

INSTANTIATE_TEST_SUITE_P(RootKeyKinds, CrossEngineTest, ::testing::Values(0, 1, 2));

// A post office with users, built through the engine's own calls.
class CrossEngineMailboxTest : public test::ArchiverTest, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  void SetUp() override {
    plan_ = po::test::DemoDirectory();
    // The key goes into the plan before the post office is built from it, and the same record is
    // then installed in the archiver. With different records the two sides could not read each
    // other's pages.
    plan_.office.root_key = po::test::TestKeyRecord(GetParam());
    ASSERT_EQ(po::test::BuildSamplePostOffice(dir_.path(), plan_), "");
    InstallRootKeyRecord(test::ArchiverRecord(plan_.office.root_key));
    audit_builder_ = std::make_unique<po::test::PostOfficeBuilder>(dir_.path(), plan_.office);
  }

  po::test::SamplePostOfficeSetup plan_;
  // Kept for the whole test so that the directory can be audited again after the archiver has
  // changed it.
  std::unique_ptr<po::test::PostOfficeBuilder> audit_builder_;
};

TEST_P(CrossEngineMailboxTest, DirectoryEntriesAreFoundByNumber) {
  // The audit supplies the expected answers: the number and the position of the entries, found
  // without the archiver's lookup.
  const po::test::DirectoryAudit audit = po::test::AuditDirectory(*audit_builder_);
  ASSERT_TRUE(audit.problems.empty());
  ASSERT_FALSE(audit.entries.empty());
  std::vector<std::vector<std::uint8_t>> office_pages, mailbox_pages;
  {
    Session session(dir_.path(), "", 0, 0);
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    // The mailbox file is reached through a logged-in session, so the log-in has to succeed before
    // user_file() is used.
    ASSERT_EQ(session.Login(plan_.entries[0].name, "baobab"), err::kOk);
    PageTableStore mailbox(*session.user_file());
    mailbox_pages = EnginePages(mailbox);
    session.Logout();
    session.ClosePostOffice();
  }
  {
    // After the log-in, which may have noted something in dirvault.
    Session session(dir_.path(), "", 0, 0);
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    PageTableStore office(*session.post_office_table());
    office_pages = EnginePages(office);
    session.ClosePostOffice();
  }
  DbFileObject dirvault;
  OpenDirvault(dirvault);
  DbFileObject mailbox;
  // This is the mailbox of the plan's first entry, the one whose pages were copied during the
  // log-in above.
  OpenFile(mailbox, "usr00001", 1);
  ExpectSamePages(OurPages(dirvault), office_pages);
  ExpectSamePages(OurPages(mailbox), mailbox_pages);
  AbandonDbFile(mailbox);
  for (const po::test::AuditedEntry& entry : audit.entries) {
    EXPECT_EQ(EntryByNumber(dirvault, entry.number), entry.dbp) << entry.name;
  }
  EXPECT_EQ(EntryByNumber(dirvault, 0), 0u);
  EXPECT_EQ(EntryByNumber(dirvault, -5), 0u);
  // Number 0 is answered with -1, unlike a valid number with nothing stored, which gives 0.
  // EntryByNumber makes no such difference and returns 0 for zero, negative and unused numbers.
  EXPECT_EQ(MessagePosition(dirvault, 0), -1);
  EXPECT_EQ(EntryByNumber(dirvault, 999), 0u);

  // Our slots and entries on the engine's directory: the engine reads
  // them and the directory still holds together.
  LockDbFile(dirvault);
  // The slot number depends on what the sample directory already uses, so it is carried along
  // rather than assumed.
  const std::int32_t slot = AllocateBitmapSlot(dirvault, header::kMessageSlotBitmap);
  WriteDbLong(dirvault, GetIndexEntry2(dirvault, header::kSlotPositionTable, 4, slot), 8192);
  // The 9 bytes are the 8 letters and the terminator, so the text read back below can be compared
  // as a C string.
  const Dbp note = AppendDbBlob(dirvault, 9, "archived");
  ASSERT_TRUE(UnlockDbFile(dirvault));
  // Closed before the audit and the new session, which open the post office for themselves.
  CloseDbFile(dirvault, true);
  EXPECT_TRUE(po::test::AuditDirectory(*audit_builder_).problems.empty());
  Session session(dir_.path(), "", 0, 0);
  ASSERT_EQ(session.OpenPostOffice(), err::kOk);
  PageTableStore store(*session.post_office_table());
  EXPECT_TRUE(TestBit(header::kMessageSlotBitmap, slot, store));
  EXPECT_EQ(po::GetMessagePosition(slot, store), 8192);
  char text[9] = {};
  store.ReadBytes(note, text, 9);
  EXPECT_STREQ(text, "archived");
  session.ClosePostOffice();
}

// User 1's password "baobab": the engine's stored form matches here in any
// case; ours, stored in the mailbox file, lets the engine log in.
TEST_P(CrossEngineMailboxTest, StoredPasswordsMatchInTheOtherEngine) {
  DbFileObject dirvault;
  OpenDirvault(dirvault);
  DbFileObject mailbox;
  OpenFile(mailbox, "usr00001", 1);
  const std::uint16_t length = ReadDbWord(mailbox, header::kPasswordLength);
  const Dbp stored = ReadDbLong(mailbox, header::kPassword);
  // An offset of 0 would make the copy below take the start of the file for a password, so the
  // test stops here.
  ASSERT_NE(stored, 0u);
  const std::vector<std::uint8_t> form(MapDbOffset(mailbox, stored, 64), MapDbOffset(mailbox, stored, 64) + 64);
  EXPECT_TRUE(PasswordMatches(mailbox.handle, form.data(), "baobab", length));
  EXPECT_TRUE(PasswordMatches(mailbox.handle, form.data(), "BaObAb", length));
  // One letter too many and one too few must both be refused, so a matching beginning is not
  // enough.
  EXPECT_FALSE(PasswordMatches(mailbox.handle, form.data(), "baobab1", length));
  EXPECT_FALSE(PasswordMatches(mailbox.handle, form.data(), "baoba", length));

  // Still true after the two refusals, so a later mismatch does not undo an earlier match.
  EXPECT_TRUE(PasswordVerified());
  PasswordBlock block{};
  // The block starts zeroed, so the 6 letters are followed by a null; the length 7 used below
  // counts it.
  std::memcpy(block.data(), "Willow", 6);
  // The block is encoded in place, so this must come before AppendDbBlob copies it into the file.
  EncodePassword(mailbox.handle, block, 7);
  LockDbFile(mailbox);
  const Dbp item = AppendDbBlob(mailbox, 64, block.data());
  // The length and the offset describe one password and change under the same lock, so another
  // station that honours it does not meet the new form with the old length.
  WriteDbWord(mailbox, header::kPasswordLength, 7);
  WriteDbLong(mailbox, header::kPassword, item);
  ASSERT_TRUE(UnlockDbFile(mailbox));
  CloseDbFile(mailbox, true);
  CloseDbFile(dirvault, true);

  // The password was stored as "Willow"; neither spelling equals it, so both log-ins depend on
  // case being ignored.
  for (const char* typed : {"willow", "WILLOW"}) {
    Session session(dir_.path(), "", 0, 0);
    ASSERT_EQ(session.OpenPostOffice(), err::kOk);
    EXPECT_EQ(session.Login(plan_.entries[0].name, typed), err::kOk) << typed;
    session.Logout();
    session.ClosePostOffice();
  }
  // The new form was appended and the old one is no longer pointed to; the directory must still
  // pass the audit after that.
  EXPECT_TRUE(po::test::AuditDirectory(*audit_builder_).problems.empty());
}

INSTANTIATE_TEST_SUITE_P(RootKeyKinds, CrossEngineMailboxTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace po::archiver
