/*
 * Holds the stored byte layout of directory entries and location records in place: a filled record
 * is encoded into a byte array, chosen bytes are checked, and the same array is decoded back. The
 * letter that describes an entry's location is worked out from its flags alone, so it is tested
 * without a record.
 */
#include "engine/directory/directory_entry.h"

#include <gtest/gtest.h>

#include <array>

#include "engine/directory/location_record.h"

namespace po {
namespace {

TEST(DirectoryEntryTest, RoundTripsEveryFieldAtItsOffset) {
  DirectoryEntry e;
  // Four different bytes, so 0x44 at offset 0 shows that the low byte is stored first.
  e.next = 0x11223344;
  e.name_length = 11;
  e.name = 2048;
  e.user_number = 7;
  e.login_date = DateStamp::FromParts(14, 3, 5);
  e.login_time = TimeStamp::FromParts(13, 45, 10);
  e.comment_length = 5;
  e.comment = 2100;
  // Bits in both halves of the word: 0x41 must land at offset 28 and 0x80 at offset 29.
  e.flags = 0x8041;
  e.location = 2200;
  e.previous = 10;
  std::array<std::uint8_t, DirectoryEntry::kSize> bytes{};
  e.Encode(bytes.data());
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[4], 11);
  EXPECT_EQ(bytes[10], 7);
  EXPECT_EQ(bytes[14], 14);  // day of the last log-in
  EXPECT_EQ(bytes[20], 13);  // hour of the last log-in
  EXPECT_EQ(bytes[28], 0x41);
  EXPECT_EQ(bytes[29], 0x80);
  EXPECT_EQ(bytes[34], 10);
  DirectoryEntry back = DirectoryEntry::Decode(bytes.data());
  EXPECT_EQ(back.next, e.next);
  EXPECT_EQ(back.name, e.name);
  EXPECT_EQ(back.user_number, 7);
  EXPECT_EQ(back.login_date, e.login_date);
  EXPECT_EQ(back.login_time, e.login_time);
  EXPECT_EQ(back.comment, e.comment);
  EXPECT_EQ(back.flags, e.flags);
  EXPECT_EQ(back.location, e.location);
  EXPECT_EQ(back.previous, e.previous);
}

// The via-hub flag turns 'P' into 'p' and gives 'r' where a plain remote entry has 'R'.
TEST(DirectoryEntryTest, LocationLetterFollowsTheFlags) {
  using namespace entry_flag;
  EXPECT_EQ(LocationLetter(0), 'L');
  EXPECT_EQ(LocationLetter(kRemote | kViaHub), 'r');
  EXPECT_EQ(LocationLetter(kRemote | kPostOffice | kViaHub), 'p');
  EXPECT_EQ(LocationLetter(kRemote | kPostOffice), 'P');
  EXPECT_EQ(LocationLetter(kRemote | kAlias), 'a');
  EXPECT_EQ(LocationLetter(kRemote), 'R');
  EXPECT_EQ(LocationLetter(kAlias | kNoMailbox), 'L');  // a local entry stays 'L'
}

TEST(LocationRecordTest, RoundTripsAndZeroesTheReservedBytes) {
  LocationRecord r;
  r.address_length = 8;
  r.address = 3000;
  r.linked_number = 12;
  r.exchange_setting = 17;
  std::array<std::uint8_t, LocationRecord::kSize> bytes;
  // Filled with a non-zero value first, so a reserved byte that Encode leaves unwritten fails the
  // zero check below.
  bytes.fill(0xEE);
  r.Encode(bytes.data());
  for (std::size_t i = 12; i < LocationRecord::kSize; ++i) EXPECT_EQ(bytes[i], 0) << i;
  LocationRecord back = LocationRecord::Decode(bytes.data());
  EXPECT_EQ(back.address_length, 8);
  EXPECT_EQ(back.address, 3000u);
  EXPECT_EQ(back.linked_number, 12);
  EXPECT_EQ(back.exchange_setting, 17);
  EXPECT_TRUE(back.IsLinked());
}

}  // namespace
}  // namespace po
