/*
 * Exercises how space in the message file is handed out and given back, on a dirvault held in
 * memory. AllocateExtent takes the first free extent that is large enough, or else moves the used
 * end forward, and on success leaves the update open for its caller to end. AllocateMessageSpace
 * and FreeMessageSpace end their own updates and keep the slot, position, sequence and counters in
 * step with the space. Other tests change the table just before the lock is taken or damage it, to
 * show that the same space is not granted twice.
 */
#include "engine/storage/message_space.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/storage/bitmap.h"
#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/storage/free_extent.h"
#include "tests/support/memory_record_store.h"

namespace po {
namespace {

using test::MemoryRecordStore;

// dirvault in memory; `on_lock` runs once at the next BeginUpdate, as if
// another station had changed the file just before this one locked it.
class Dirvault : public MemoryRecordStore {
 public:
  Dirvault() : MemoryRecordStore(1024) {}
  void BeginUpdate() override {
    MemoryRecordStore::BeginUpdate();
    // The exchange empties on_lock before the call, so an update begun inside the hook would not
    // run it again.
    if (on_lock) std::exchange(on_lock, nullptr)();
  }
  std::function<void()> on_lock;
};

// dirvault with helpers to set up and read its free-extent table.
struct MessageStore {
  void SetUsedEnd(std::int32_t end) { file_.PutLong(header::kMessageFileUsed, static_cast<std::uint32_t>(end)); }
  // Each call is one full update and shows up in updates(). The values are stored as given, which
  // lets the damage test write impossible extents.
  void AddExtent(std::int32_t size, std::int32_t offset) {
    file_.BeginUpdate();
    AppendFreeExtent({size, offset}, file_);
    file_.EndUpdate();
  }
  std::int32_t Count() { return static_cast<std::int32_t>(file_.ReadLong(header::kFreeExtentCount)); }
  FreeExtent Entry(std::int32_t i) {
    const DBP at = FindTableEntry(header::kFreeExtentTable, FreeExtent::kSize, i, file_);
    // Entries are numbered from 1. The -1 pair means the table has no such place, as distinct from
    // an entry cleared to zeros.
    return at == 0 ? FreeExtent{-1, -1} : ReadFreeExtent(at, file_);
  }
  std::int32_t Long(DBP field) { return static_cast<std::int32_t>(file_.ReadLong(field)); }

  Dirvault file_;
};

// The helpers sit in a base of their own so that the damage test can also make a fresh store for
// each case.
class MessageSpaceTest : public ::testing::Test, public MessageStore {};

bool Same(const FreeExtent& a, const FreeExtent& b) { return a.size == b.size && a.offset == b.offset; }

TEST_F(MessageSpaceTest, AnExactFitIsTakenAndItsEntryRemoved) {
  SetUsedEnd(16384);
  // The extent ends at 9216, well short of the used end at 16384, so the grant is not at the end.
  AddExtent(1024, 8192);
  const ExtentGrant grant = AllocateExtent(1024, file_);
  EXPECT_EQ(grant.offset, 8192);
  EXPECT_FALSE(grant.at_end);
  EXPECT_TRUE(file_.InUpdate());  // left open for the caller
  file_.EndUpdate();
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Same(Entry(1), {0, 0}));
}

TEST_F(MessageSpaceTest, TheFirstFitShrinksAndAnEmptiedEntryTakesTheLastOnesPlace) {
  SetUsedEnd(20480);
  AddExtent(512, 0);
  AddExtent(4096, 1024);
  AddExtent(1024, 9216);
  ExtentGrant grant = AllocateExtent(1024, file_);  // skips the 512-byte entry
  file_.EndUpdate();
  EXPECT_EQ(grant.offset, 1024);
  // The grant comes from the front: 1024 of the 4096 bytes at 1024 are taken, which leaves 3072 at
  // 2048.
  EXPECT_TRUE(Same(Entry(2), {3072, 2048}));
  grant = AllocateExtent(512, file_);
  file_.EndUpdate();
  EXPECT_EQ(grant.offset, 0);
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(Same(Entry(1), {1024, 9216}));  // the last entry moved into the emptied place
  EXPECT_TRUE(Same(Entry(3), {0, 0}));
}

TEST_F(MessageSpaceTest, WithoutAFitTheSpaceComesFromTheEndWhenTheDiskHasRoom) {
  SetUsedEnd(4096);
  // Too small for the request, so it stays in the table and the used end moves from 4096 to 5120.
  AddExtent(512, 1024);
  ExtentGrant grant = AllocateExtent(1024, file_);
  file_.EndUpdate();
  EXPECT_EQ(grant.offset, 4096);
  EXPECT_TRUE(grant.at_end);
  EXPECT_EQ(Long(header::kMessageFileUsed), 5120);
  EXPECT_EQ(Count(), 1);

  // One byte less than the request needs. The failed call must end its own update and leave the
  // used end alone, since the caller gets nothing to finish.
  file_.set_disk_free(1023);
  grant = AllocateExtent(1024, file_);
  EXPECT_EQ(grant.offset, -1);
  EXPECT_FALSE(file_.InUpdate());
  EXPECT_EQ(Long(header::kMessageFileUsed), 5120);
}

TEST_F(MessageSpaceTest, AnExtentReachingTheEndOfTheUsedSpaceSetsTheAtEndFlag) {
  SetUsedEnd(8192);
  // The extent ends at 6144 + 2048 = 8192, the used end. The first grant stops at 7168, with free
  // space still behind it; the second takes the rest and reaches the end.
  AddExtent(2048, 6144);
  ExtentGrant grant = AllocateExtent(1024, file_);
  file_.EndUpdate();
  EXPECT_FALSE(grant.at_end);
  grant = AllocateExtent(1024, file_);
  file_.EndUpdate();
  EXPECT_EQ(grant.offset, 7168);
  EXPECT_TRUE(grant.at_end);
}

TEST_F(MessageSpaceTest, AnExtentTakenByAnotherStationBeforeTheLockIsPassedOver) {
  SetUsedEnd(32768);
  AddExtent(1024, 2048);
  AddExtent(1024, 8192);
  // Set only after the extents are added, because the update inside AddExtent would use up the
  // hook.
  file_.on_lock = [&] {
    const DBP first = FindTableEntry(header::kFreeExtentTable, FreeExtent::kSize, 1, file_);
    // Looks like a completed grant by another station: all 1024 bytes are gone, so the size is 0
    // and the offset has moved from 2048 to 3072. The search made before the lock must therefore
    // be checked again under it.
    WriteFreeExtent(first, {0, 3072}, file_);
  };
  const ExtentGrant grant = AllocateExtent(1024, file_);
  file_.EndUpdate();
  EXPECT_EQ(grant.offset, 8192);
  EXPECT_EQ(file_.updates(), 2 + 2);  // the two set-up updates, the passed-over one and this
}

// A table damaged on disk is abandoned: its space is lost, none is handed
// out twice or read from a wild place.
TEST_F(MessageSpaceTest, ADamagedTableIsAbandonedAndTheSpaceTakenAtTheEnd) {
  // Space is counted in blocks of 512 bytes, so 1000 is no valid size, and 0x7FFFFE00 + 1024 goes
  // past what a signed 32-bit offset can hold.
  const std::function<void(MessageStore&)> damages[] = {
      [](MessageStore& t) { t.AddExtent(1000, 0); },            // size not in whole blocks
      [](MessageStore& t) { t.AddExtent(1024, -512); },         // negative offset
      [](MessageStore& t) { t.AddExtent(1024, 0x7FFFFE00); },   // runs past 2^31
      [](MessageStore& t) {                                     // count past the table
        t.AddExtent(512, 0);
        t.file_.PutLong(header::kFreeExtentCount, 40);
      },
      [](MessageStore& t) { t.file_.PutLong(header::kFreeExtentCount, 0xFFFFFFFFu); },
      [](MessageStore& t) {                                     // table link outside the file
        t.file_.PutLong(header::kFreeExtentCount, 3);
        t.file_.PutLong(header::kFreeExtentTable, 0x00100000);
      },
  };
  for (std::size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(i);
    MessageStore t;
    t.SetUsedEnd(4096);
    damages[i](t);
    const ExtentGrant grant = AllocateExtent(1024, t.file_);
    t.file_.EndUpdate();
    EXPECT_EQ(grant.offset, 4096);
    EXPECT_EQ(t.Count(), 0);
    // The link is cleared along with the count, so later frees start a new table and do not return
    // to the damaged one.
    EXPECT_EQ(t.file_.ReadLong(header::kFreeExtentTable), 0u);
  }
}

TEST_F(MessageSpaceTest, ReservingAMessageTakesSpaceSlotSequenceAndCounts) {
  SetUsedEnd(0);
  // This is the last number used, so the first message gets 42.
  file_.PutLong(header::kMessageSequence, 41);
  // The request is rounded up to 1024, which is why the second message starts there and the byte
  // total is 1024 + 512 = 1536.
  const MessageSpace first = AllocateMessageSpace(1000, file_);
  const MessageSpace second = AllocateMessageSpace(512, file_);
  EXPECT_FALSE(file_.InUpdate());
  EXPECT_EQ(first.offset, 0);
  EXPECT_EQ(first.slot, 1);
  EXPECT_EQ(first.sequence, 42);
  EXPECT_TRUE(first.at_end);
  EXPECT_EQ(second.offset, 1024);
  EXPECT_EQ(second.slot, 2);
  EXPECT_EQ(second.sequence, 43);
  EXPECT_EQ(Long(header::kStoredMessages), 2);
  EXPECT_EQ(Long(header::kStoredMessageBytes), 1536);
  EXPECT_EQ(Long(header::kMessageFileUsed), 1536);
  EXPECT_EQ(GetMessagePosition(1, file_), 0);
  EXPECT_EQ(GetMessagePosition(2, file_), 1024);
  EXPECT_EQ(GetMessagePosition(17, file_), -1);  // no block holds its entry
  EXPECT_EQ(GetMessagePosition(0, file_), -1);
}

TEST_F(MessageSpaceTest, WithNoRoomNothingIsReservedAndNoUpdateIsLeftOpen) {
  // Less than the 1024 bytes that the rounded request needs. Slot, sequence and counts must stay
  // untouched, or a message without space would be counted.
  file_.set_disk_free(100);
  const MessageSpace space = AllocateMessageSpace(1000, file_);
  EXPECT_EQ(space.offset, -1);
  EXPECT_FALSE(file_.InUpdate());
  EXPECT_EQ(Long(header::kStoredMessages), 0);
  EXPECT_EQ(Long(header::kMessageSequence), 0);
  EXPECT_EQ(file_.ReadLong(header::kMessageSlotBitmap), 0u);
}

TEST_F(MessageSpaceTest, FreedSpaceIsListedOnceAndReused) {
  const MessageSpace a = AllocateMessageSpace(700, file_);
  // Rounded to 3072, so it fills 1024 to 4096 and ends at the used end.
  const MessageSpace b = AllocateMessageSpace(3000, file_);
  ASSERT_EQ(b.offset, 1024);

  // The size is the unrounded one from the reservation. It is rounded the same way here, so the
  // caller must pass the same length for the whole extent to come back.
  EXPECT_TRUE(FreeMessageSpace(b.slot, 3000, file_));
  EXPECT_FALSE(file_.InUpdate());
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Same(Entry(1), {3072, 1024}));
  EXPECT_EQ(Long(header::kStoredMessages), 1);
  EXPECT_EQ(Long(header::kStoredMessageBytes), 1024);
  EXPECT_EQ(GetMessagePosition(b.slot, file_), -1);
  EXPECT_FALSE(TestBit(header::kMessageSlotBitmap, b.slot, file_));

  // A second free of the same slot, or of a slot never used, changes nothing.
  EXPECT_FALSE(FreeMessageSpace(b.slot, 3000, file_));
  EXPECT_FALSE(FreeMessageSpace(9, 512, file_));
  EXPECT_FALSE(FreeMessageSpace(0, 512, file_));
  EXPECT_FALSE(file_.InUpdate());
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Long(header::kStoredMessages), 1);

  const MessageSpace c = AllocateMessageSpace(2048, file_);
  EXPECT_EQ(c.offset, 1024);
  EXPECT_EQ(c.slot, b.slot);
  // The grant covers 1024 to 3072 of the freed extent; the 1024 bytes left at 3072 lie between it
  // and the used end.
  EXPECT_FALSE(c.at_end);
  EXPECT_TRUE(Same(Entry(1), {1024, 3072}));
  EXPECT_EQ(GetMessagePosition(a.slot, file_), 0);
}

TEST_F(MessageSpaceTest, FreeingIntoADamagedTableStartsANewOne) {
  const MessageSpace a = AllocateMessageSpace(512, file_);
  // Nothing has been freed yet, so there is a count but no table. The free still succeeds, and its
  // extent becomes entry 1 of a new table.
  file_.PutLong(header::kFreeExtentCount, 500);  // past a table that does not exist
  EXPECT_TRUE(FreeMessageSpace(a.slot, 512, file_));
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Same(Entry(1), {512, 0}));
}

TEST(RoundToMessageBlocks, CountsWholeBlocks) {
  EXPECT_EQ(RoundToMessageBlocks(1), 512);
  EXPECT_EQ(RoundToMessageBlocks(512), 512);
  EXPECT_EQ(RoundToMessageBlocks(513), 1024);
  // Even an empty message takes one block.
  EXPECT_EQ(RoundToMessageBlocks(0), 512);
  // The largest multiple of 512 that fits a signed 32-bit value. One byte more would round up to
  // 2^31, so the result is -1 and not an overflow.
  EXPECT_EQ(RoundToMessageBlocks(0x7FFFFE00), 0x7FFFFE00);
  EXPECT_EQ(RoundToMessageBlocks(0x7FFFFE01), -1);
}

}  // namespace
}  // namespace po
