/*
 * Turns the main records of dirvault and mailbox files into structs and back. Tables pairing an
 * offset with a member serve both directions for links, longs and words, while flags, dates and
 * times are handled by hand in each Decode and Encode. The raw copy carries the unnamed bytes
 * through a decode and encode. ReadPostOfficeRecord checks the header's link before it fetches and
 * decodes the record.
 */
#include "engine/files/main_records.h"

#include <algorithm>

#include "engine/base/record_fields.h"
#include "engine/files/db_header.h"
#include "engine/files/page_table.h"

namespace po {
namespace {

using P = PostOfficeRecord;
namespace po_field = post_office_record;
// A field added to one of these tables is both read and written; one handled outside them needs a
// line in Decode and another in Encode.
constexpr Field<P, DBP> kPostOfficeLinks[] = {
    {po_field::kLastEntry, &P::last_entry},           {po_field::kLastPublicList, &P::last_public_list},
    {po_field::kLastBoard, &P::last_board},           {po_field::kEntryTableRoot, &P::entry_table_root},
    {po_field::kSlotTableRoot, &P::slot_table_root},
};
constexpr Field<P, std::int32_t> kPostOfficeLongs[] = {
    {po_field::kEntryTableLimit, &P::entry_table_limit}, {po_field::kSlotTableLimit, &P::slot_table_limit},
    {po_field::kBoardMessages, &P::board_messages},      {po_field::kBoardUnread, &P::board_unread},
    {po_field::kEntriesAbove, &P::entries_above},        {po_field::kRemotesAbove, &P::remotes_above},
};
constexpr Field<P, std::uint16_t> kPostOfficeWords[] = {{po_field::kWord, &P::word}};

using U = UserRecord;
namespace user_field = user_record;
constexpr Field<U, DBP> kUserLinks[] = {{user_field::kInbox, &U::inbox},
                                        {user_field::kLastPrivateList, &U::last_private_list},
                                        {user_field::kLastFolder, &U::last_folder}};
constexpr Field<U, std::int32_t> kUserLongs[] = {{user_field::kFolderMessages, &U::folder_messages},
                                                 {user_field::kFolderUnread, &U::folder_unread}};
constexpr Field<U, std::uint16_t> kUserWords[] = {{user_field::kFailedLogins, &U::failed_logins}};

// Bytes past kSize are dropped, and a shorter record leaves the rest of raw at zero: 100 bytes
// read give 28 zeros at the end.
template <typename Record>
void KeepRaw(Record& record, const std::uint8_t* bytes, std::size_t n) {
  std::copy_n(bytes, std::min(n, Record::kSize), record.raw.begin());
}

}  // namespace

std::optional<PostOfficeRecord> PostOfficeRecord::Decode(const std::uint8_t* bytes, std::size_t n) {
  // 86 is where the last named field ends: remotes_above takes 4 bytes from offset 82.
  if (n < kMinSize) return std::nullopt;
  PostOfficeRecord r;
  KeepRaw(r, bytes, n);
  DecodeFields(r, bytes, kPostOfficeLinks, kPostOfficeLongs, kPostOfficeWords);
  r.flags = bytes[po_field::kFlags];
  r.date = DateStamp::Decode(bytes + po_field::kDate);
  r.min_client_version = bytes[po_field::kMinClientVersion];
  r.paired_time = TimeStamp::Decode(bytes + po_field::kPairedTime);
  r.paired_date = DateStamp::Decode(bytes + po_field::kPairedDate);
  return r;
}

void PostOfficeRecord::Encode(std::uint8_t* bytes) const {
  // The raw bytes go first so that the current field values then overwrite their old ones; the
  // other order would undo every change. All 128 bytes are written, even if fewer were decoded.
  std::copy(raw.begin(), raw.end(), bytes);
  EncodeFields(*this, bytes, kPostOfficeLinks, kPostOfficeLongs, kPostOfficeWords);
  bytes[po_field::kFlags] = flags;
  date.Encode(bytes + po_field::kDate);
  bytes[po_field::kMinClientVersion] = min_client_version;
  paired_time.Encode(bytes + po_field::kPairedTime);
  paired_date.Encode(bytes + po_field::kPairedDate);
}

std::optional<UserRecord> UserRecord::Decode(const std::uint8_t* bytes, std::size_t n) {
  // Unlike the post office record, this one must be present in full, although its last named field
  // lies at byte 60.
  if (n < kSize) return std::nullopt;
  UserRecord r;
  KeepRaw(r, bytes, n);
  DecodeFields(r, bytes, kUserLinks, kUserLongs, kUserWords);
  r.password_changed = DateStamp::Decode(bytes + user_field::kPasswordChanged);
  r.flags = bytes[user_field::kFlags];
  return r;
}

void UserRecord::Encode(std::uint8_t* bytes) const {
  std::copy(raw.begin(), raw.end(), bytes);
  EncodeFields(*this, bytes, kUserLinks, kUserLongs, kUserWords);
  password_changed.Encode(bytes + user_field::kPasswordChanged);
  bytes[user_field::kFlags] = flags;
}

std::optional<PostOfficeRecord> ReadPostOfficeRecord(PageTable& dirvault) {
  const DBP at = dirvault.ReadLong(header::kMainRecord);
  if (!DbPage::FitsInPage(at, PostOfficeRecord::kMinSize)) return std::nullopt;
  // Summed in 64 bits so that a link near the 4 GB end cannot wrap and pass: 4294967280 + 86 would
  // come out as 70 in 32 bits.
  if (static_cast<std::uint64_t>(at) + PostOfficeRecord::kMinSize > dirvault.CurrentLength()) return std::nullopt;
  // The subtraction is unsigned, so the page test above must come first. A record starting 100
  // bytes before the page check is read as 100 bytes, one starting 300 before it as 128.
  const std::size_t n = std::min(PostOfficeRecord::kSize, DbPage::kCheckOffset - DbPage::OffsetIn(at));
  return PostOfficeRecord::Decode(dirvault.GetRecordForRead(at, n), n);
}

}  // namespace po
