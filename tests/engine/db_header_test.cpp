// The file header, the main records and the new mailbox layout.
#include "engine/files/db_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/files/main_records.h"
#include "engine/storage/new_mailbox.h"

namespace po {
namespace {

using Page = std::array<std::uint8_t, 512>;

TEST(DbHeaderTest, FieldsSitAtTheirOffsetsLittleEndian) {
  DbHeader h;
  // Each byte of the value differs, so a wrong byte order or a field shifted by one shows up.
  h.end_pointer = 0x11223344;
  h.entry_count = 0xA1B2;
  h.first_entry = 0x0A0B0C0D;
  h.inbox = 18;
  h.name_length = 7;
  h.name = 1152;
  h.password_length = 5;
  h.password = 1160;
  h.remote_count = 0x0102;
  h.format_level = 6;
  h.administrator = 3;
  h.main_record = 1024;
  // Zeroed first, so that the check of byte 128 below can tell whether Encode wrote past its 128
  // bytes.
  Page page{};
  h.Encode(page.data());
  EXPECT_EQ(page[0], 0x44);
  EXPECT_EQ(page[3], 0x11);
  EXPECT_EQ(LoadLe16(page.data() + 8), 0xA1B2);
  EXPECT_EQ(LoadLe32(page.data() + 10), 0x0A0B0C0Du);
  EXPECT_EQ(LoadLe32(page.data() + 18), 18u);
  EXPECT_EQ(LoadLe16(page.data() + 54), 7);
  EXPECT_EQ(LoadLe32(page.data() + 56), 1152u);
  EXPECT_EQ(LoadLe16(page.data() + 60), 5);
  EXPECT_EQ(LoadLe32(page.data() + 62), 1160u);
  EXPECT_EQ(LoadLe16(page.data() + 82), 0x0102);
  EXPECT_EQ(LoadLe16(page.data() + 118), 6);
  EXPECT_EQ(LoadLe32(page.data() + 120), 3u);
  EXPECT_EQ(LoadLe32(page.data() + 124), 1024u);
  EXPECT_EQ(page[128], 0) << "nothing beyond the header";
}

TEST(DbHeaderTest, DecodeReadsEveryFieldAndKeepsReservedBytes) {
  Page page{};
  // Each byte holds its offset plus one, so a field's value tells where it was read: format_level
  // at 118 gives 77 then 78, that is 0x7877, and post_office_count 0x5A59 comes from offset 88.
  for (std::size_t i = 0; i < DbHeader::kSize; ++i) page[i] = static_cast<std::uint8_t>(i + 1);
  const std::optional<DbHeader> h = DbHeader::Decode(page.data(), page.size());
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->end_pointer, 0x04030201u);
  EXPECT_EQ(h->format_level, 0x7877);
  EXPECT_EQ(h->main_record, 0x807F7E7Du);
  EXPECT_EQ(h->post_office_count, 0x5A59);
  // A fresh page, so the reserved bytes in it can have come only from the decoded header.
  Page again{};
  h->Encode(again.data());
  EXPECT_EQ(again, page) << "reserved bytes 84-87 and 96-107 are written back as found";
}

TEST(DbHeaderTest, TooFewBytesGiveNoHeader) {
  Page page{};
  // The length given counts, not the size of the page behind it: 127 is one byte short of a
  // header.
  EXPECT_FALSE(DbHeader::Decode(page.data(), 127).has_value());
  EXPECT_TRUE(DbHeader::Decode(page.data(), 128).has_value());
}

TEST(DbHeaderTest, PageCheckStartsAtLevelThree) {
  DbHeader h;
  h.format_level = 2;
  EXPECT_FALSE(h.HasPageCheck());
  h.format_level = 3;
  EXPECT_TRUE(h.HasPageCheck());
}

TEST(DbPageTest, RecordPlacesRejectNoneTheKeyPageAndThePageCheck) {
  struct Case {
    DBP dbp;
    std::size_t size;
    bool fits;
  };
  // A record must end before the page check at byte 510 of its page: 1024 + 510 fits and 511 does
  // not, and 1990 is byte 454 of its page, which leaves 56. Position 0 means no record, and 512 to
  // 1023 is the key page. The last size would wrap round if it were added to the position in 32
  // bits.
  const Case cases[] = {
      {0, 4, false},    {128, 128, true},  {512, 4, false},   {1022, 2, false}, {1024, 128, true},
      {1024, 510, true}, {1024, 511, false}, {1990, 56, true}, {1990, 57, false}, {2047, 1, false},
      {0xFFFFFE00u, 4, true}, {1024, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DbPage::FitsInPage(c.dbp, c.size), c.fits) << c.dbp << "+" << c.size;
}

TEST(PostOfficeRecordTest, RoundTripsItsFields) {
  PostOfficeRecord r;
  r.last_entry = 2000;
  // Negative, to show that the limit is read back as a signed number.
  r.entry_table_limit = -1;
  r.board_unread = 9;
  r.flags = PostOfficeRecord::kReadOnly | PostOfficeRecord::kMailDirectoryUpdates;
  r.date = DateStamp::FromParts(14, 3, 5);
  r.word = 0xBEEF;
  r.min_client_version = 5;
  r.paired_time = TimeStamp::FromParts(12, 0, 1);
  r.paired_date = DateStamp::FromParts(1, 1, 0);
  // Larger than 65535, so a field of 16 bits would lose part of it.
  r.entries_above = 70000;
  r.remotes_above = 3;
  std::array<std::uint8_t, PostOfficeRecord::kSize> bytes{};
  r.Encode(bytes.data());
  // The two flags are joined in one byte, which must keep them both.
  EXPECT_EQ(bytes[46], 0x0A);
  EXPECT_EQ(LoadLe32(bytes.data() + 48), 0x0005030Eu);
  EXPECT_EQ(bytes[62], 5);
  EXPECT_EQ(LoadLe32(bytes.data() + 78), 70000u);
  const auto back = PostOfficeRecord::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->last_entry, 2000u);
  EXPECT_EQ(back->entry_table_limit, -1);
  EXPECT_EQ(back->word, 0xBEEF);
  EXPECT_EQ(back->paired_time, r.paired_time);
  EXPECT_EQ(back->paired_date, r.paired_date);
  EXPECT_EQ(back->remotes_above, 3);
  // One byte under the minimum is refused and the minimum itself is taken, so a record may be
  // decoded from fewer bytes than a caller might expect of the full size.
  EXPECT_FALSE(PostOfficeRecord::Decode(bytes.data(), PostOfficeRecord::kMinSize - 1).has_value());
  EXPECT_TRUE(PostOfficeRecord::Decode(bytes.data(), PostOfficeRecord::kMinSize).has_value());
}

TEST(UserRecordTest, RoundTripsItsFieldsAndKnowsTheExpiredMark) {
  std::array<std::uint8_t, UserRecord::kSize> bytes{};
  bytes[100] = 0x5A;  // a byte no field names
  // Decoded from bytes that already hold a stray value, then changed and encoded over the same
  // array, as a record is updated in place.
  auto r = UserRecord::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(r.has_value());
  r->inbox = 256;
  r->failed_logins = 2;
  r->flags = UserRecord::kLockedOut;
  // All bits set is no date but the mark of an expired password; it is stored in the same field
  // and must survive the encoding.
  r->password_changed = DateStamp(0xFFFFFFFFu);
  EXPECT_TRUE(r->PasswordMarkedExpired());
  r->Encode(bytes.data());
  EXPECT_EQ(LoadLe32(bytes.data() + 4), 256u);
  EXPECT_EQ(LoadLe16(bytes.data() + 58), 2);
  EXPECT_EQ(bytes[60], 1);
  EXPECT_EQ(LoadLe32(bytes.data() + 54), 0xFFFFFFFFu);
  EXPECT_EQ(bytes[100], 0x5A);
  // The flags sit at byte 60, so a record of 60 bytes ends just before them.
  EXPECT_FALSE(UserRecord::Decode(bytes.data(), 60).has_value());
}

TEST(NewMailboxTest, PageZeroHoldsHeaderUserRecordAndInbox) {
  // The argument is the format level that the header gets.
  const auto page = NewMailboxLayout::Page0(6);
  const auto h = DbHeader::Decode(page.data(), page.size());
  ASSERT_TRUE(h.has_value());
  // New data goes in from 1024 on, behind page 0 and the key header page.
  EXPECT_EQ(h->end_pointer, 1024u);
  EXPECT_EQ(h->main_record, 128u);
  EXPECT_EQ(h->inbox, 256u);
  EXPECT_EQ(h->format_level, 6);
  // Read at 128 because that is where the header's main_record points.
  const auto user = UserRecord::Decode(page.data() + 128, UserRecord::kSize);
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->inbox, 256u);
  EXPECT_EQ(LoadLe16(page.data() + 256 + 4), 6);     // title length with its zero
  EXPECT_EQ(LoadLe32(page.data() + 256 + 6), 294u);  // title
  EXPECT_EQ(LoadLe32(page.data() + 256 + 30), 18u);  // back link: the header field
  // The comparison takes in the closing zero at 299, so the title fills 294 to 299 and 300 is the
  // first byte after it.
  EXPECT_EQ(std::memcmp(page.data() + 294, "Inbox", 6), 0);
  EXPECT_EQ(page[300], 0);
}

}  // namespace
}  // namespace po
