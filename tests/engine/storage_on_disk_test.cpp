// The storage structures on a real dirvault through its page table: what
// they write is still there after the post office is closed and opened
// again, under the plain and the real cipher, and a damaged file ends in an
// engine error without changing the file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/storage/allocator.h"
#include "engine/storage/bitmap.h"
#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/storage/free_extent.h"
#include "engine/storage/message_space.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCodeOf;
using test::PostOfficeSetup;
using test::TestKeyRecord;

// The parameter is the cipher kind of the root key, so each test runs once for each kind in the
// list at the end.
class StorageOnDiskTest : public test::PostOfficeTest, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  void SetUp() override {
    PostOfficeSetup setup;
    setup.root_key = TestKeyRecord(GetParam());
    Build(setup);
  }

  // Runs `body` on dirvault of a freshly opened post office, then closes it.
  template <typename Body>
  void WithDirvault(Body&& body) {
    auto session = OpenedSession();
    // ASSERT leaves only this helper, not the test that called it; the body is then skipped and
    // the test goes on.
    ASSERT_NE(session->post_office_table(), nullptr);
    // The store works on the session's own page table, so it must not be used after
    // ClosePostOffice. Values that a test needs later are copied into variables outside the body.
    PageTableStore store(*session->post_office_table());
    body(store);
    session->ClosePostOffice();
  }

  std::uintmax_t DirvaultLength() const { return std::filesystem::file_size(dir_.File("dirvault")); }
};

// The first body writes and remembers positions, the second looks them up in a new session, whose
// cache starts empty, so the answers must come from the file.
TEST_P(StorageOnDiskTest, AllocationAndFreeingSurviveClosingAndReopening) {
  DBP area = 0;
  DBP entry = 0;
  std::uint32_t end = 0;
  MessageSpace kept;
  MessageSpace freed;
  WithDirvault([&](PageTableStore& store) {
    store.BeginUpdate();
    area = StoreBytes(5, "Hello", store);
    entry = GetTableEntry(header::kEntryNumberTable, 4, 300, store);
    store.WriteLong(entry, area);
    // Bit numbers start at 1 here. Clearing bit 1 while 2 stays set lets the second session tell a
    // freed bit from a used one.
    EXPECT_EQ(AllocateBit(header::kUserBitmap, store), 1);
    EXPECT_EQ(AllocateBit(header::kUserBitmap, store), 2);
    ClearBit(header::kUserBitmap, 1, store);
    store.EndUpdate();
    freed = AllocateMessageSpace(1000, store);
    kept = AllocateMessageSpace(600, store);
    EXPECT_TRUE(FreeMessageSpace(freed.slot, 1000, store));
    end = store.ReadLong(header::kEndPointer);
  });

  WithDirvault([&](PageTableStore& store) {
    EXPECT_EQ(store.ReadLong(header::kEndPointer), end);
    char text[6] = {};
    store.ReadBytes(area, text, 5);
    EXPECT_STREQ(text, "Hello");
    // FindTableEntry only looks up, while GetTableEntry above made the entry; both must arrive at
    // the same position.
    EXPECT_EQ(FindTableEntry(header::kEntryNumberTable, 4, 300, store), entry);
    EXPECT_EQ(store.ReadLong(entry), area);
    EXPECT_FALSE(TestBit(header::kUserBitmap, 1, store));
    EXPECT_TRUE(TestBit(header::kUserBitmap, 2, store));
    // A freed slot reads as -1, while the slot that was kept still gives its offset.
    EXPECT_EQ(GetMessagePosition(freed.slot, store), -1);
    EXPECT_EQ(GetMessagePosition(kept.slot, store), kept.offset);
    EXPECT_EQ(store.ReadLong(header::kFreeExtentCount), 1u);
    EXPECT_EQ(store.ReadLong(header::kStoredMessages), 1u);
    // The request for 900 bytes fits the single free extent of 1000, so offset and slot are taken
    // over from the freed message. The sequence number is not reused: it goes one past that of the
    // kept message.
    const MessageSpace reused = AllocateMessageSpace(900, store);
    EXPECT_EQ(reused.offset, freed.offset);
    EXPECT_EQ(reused.slot, freed.slot);
    EXPECT_EQ(reused.sequence, kept.sequence + 1);
  });
}

TEST_P(StorageOnDiskTest, ADamagedLinkEndsInAnErrorAndLeavesTheFileAsItWas) {
  WithDirvault([&](PageTableStore& store) {
    store.BeginUpdate();
    store.WriteLong(header::kUserBitmap, 0x00100000);  // a megabyte past the end
    store.EndUpdate();
  });
  const std::uintmax_t length = DirvaultLength();
  WithDirvault([&](PageTableStore& store) {
    const std::uint32_t end = store.ReadLong(header::kEndPointer);
    store.BeginUpdate();
    // The fatal error also ends the update, as the next line checks, so a new BeginUpdate is
    // needed before the second attempt.
    EXPECT_EQ(FatalCodeOf([&] { AllocateBit(header::kUserBitmap, store); }), err::kBadRecordId);
    EXPECT_FALSE(store.table().InUpdate());
    store.BeginUpdate();
    // This path fails with a different code, and the end pointer must not have moved, or space
    // would be lost with each failed attempt.
    EXPECT_EQ(FatalCodeOf([&] { AllocateZeroed(4000, header::kUserBitmap, store); }), err::kFileTooLarge);
    EXPECT_EQ(store.ReadLong(header::kEndPointer), end);
  });
  // Measured after the session is closed, so a page written late would show up as well.
  EXPECT_EQ(DirvaultLength(), length);
  WithDirvault([&](PageTableStore& store) { EXPECT_EQ(store.ReadLong(header::kUserBitmap), 0x00100000u); });
}

TEST_P(StorageOnDiskTest, ABlockThatAnotherStationAddedBeyondTheCachedEndIsFound) {
  DBP link = 0;
  WithDirvault([&](PageTableStore& store) {
    store.BeginUpdate();
    AllocateZeroed(400, 0, store);
    link = AllocateZeroed(8, 0, store);  // in a page the reader below has not read
    store.EndUpdate();
  });
  auto reader = OpenedSession();
  PageTableStore reader_store(*reader->post_office_table());
  // Reading the end pointer brings the header page into the reader's cache. The reader stays open
  // while another session adds the block, so its copy is out of date from then on.
  const std::uint32_t cached_end = reader_store.ReadLong(header::kEndPointer);
  DBP entry = 0;
  WithDirvault([&](PageTableStore& store) {
    store.BeginUpdate();
    entry = GetChainEntry(link, 4, 3, store);
    store.EndUpdate();
  });
  // Guards the purpose of the test: if the new entry lay below the cached end, finding it would
  // prove nothing about a stale end pointer.
  ASSERT_GE(entry, cached_end);
  EXPECT_EQ(FindChainEntry(link, 4, 3, reader_store), entry);
  reader->ClosePostOffice();
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, StorageOnDiskTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace po
