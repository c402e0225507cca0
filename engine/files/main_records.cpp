#include "engine/files/main_records.h"

#include <algorithm>

#include "engine/base/record_fields.h"

namespace po {
namespace {

using P = PostOfficeRecord;
constexpr Field<P, DBP> kPostOfficeLinks[] = {
    {0, &P::last_entry},       {8, &P::last_public_list}, {12, &P::last_board},
    {24, &P::entry_table_root}, {32, &P::slot_table_root},
};
constexpr Field<P, std::int32_t> kPostOfficeLongs[] = {
    {20, &P::entry_table_limit}, {28, &P::slot_table_limit}, {36, &P::board_messages},
    {40, &P::board_unread},      {78, &P::entries_above},    {82, &P::remotes_above},
};
constexpr Field<P, std::uint16_t> kPostOfficeWords[] = {{52, &P::word}};
constexpr std::size_t kFlags = 46;
constexpr std::size_t kDate = 48;
constexpr std::size_t kMinClientVersion = 62;
constexpr std::size_t kPairedTime = 68;
constexpr std::size_t kPairedDate = 72;

using U = UserRecord;
constexpr Field<U, DBP> kUserLinks[] = {{4, &U::inbox}, {8, &U::last_private_list}, {12, &U::last_folder}};
constexpr Field<U, std::int32_t> kUserLongs[] = {{36, &U::folder_messages}, {40, &U::folder_unread}};
constexpr Field<U, std::uint16_t> kUserWords[] = {{58, &U::failed_logins}};
constexpr std::size_t kPasswordChanged = 54;
constexpr std::size_t kUserFlags = 60;

template <typename Record>
void KeepRaw(Record& record, const std::uint8_t* bytes, std::size_t n) {
  std::copy_n(bytes, std::min(n, Record::kSize), record.raw.begin());
}

}  // namespace

std::optional<PostOfficeRecord> PostOfficeRecord::Decode(const std::uint8_t* bytes, std::size_t n) {
  if (n < kMinSize) return std::nullopt;
  PostOfficeRecord r;
  KeepRaw(r, bytes, n);
  DecodeFields(r, bytes, kPostOfficeLinks, kPostOfficeLongs, kPostOfficeWords);
  r.flags = bytes[kFlags];
  r.date = DateStamp::Decode(bytes + kDate);
  r.min_client_version = bytes[kMinClientVersion];
  r.paired_time = TimeStamp::Decode(bytes + kPairedTime);
  r.paired_date = DateStamp::Decode(bytes + kPairedDate);
  return r;
}

void PostOfficeRecord::Encode(std::uint8_t* bytes) const {
  std::copy(raw.begin(), raw.end(), bytes);
  EncodeFields(*this, bytes, kPostOfficeLinks, kPostOfficeLongs, kPostOfficeWords);
  bytes[kFlags] = flags;
  date.Encode(bytes + kDate);
  bytes[kMinClientVersion] = min_client_version;
  paired_time.Encode(bytes + kPairedTime);
  paired_date.Encode(bytes + kPairedDate);
}

std::optional<UserRecord> UserRecord::Decode(const std::uint8_t* bytes, std::size_t n) {
  if (n < kSize) return std::nullopt;
  UserRecord r;
  KeepRaw(r, bytes, n);
  DecodeFields(r, bytes, kUserLinks, kUserLongs, kUserWords);
  r.password_changed = DateStamp::Decode(bytes + kPasswordChanged);
  r.flags = bytes[kUserFlags];
  return r;
}

void UserRecord::Encode(std::uint8_t* bytes) const {
  std::copy(raw.begin(), raw.end(), bytes);
  EncodeFields(*this, bytes, kUserLinks, kUserLongs, kUserWords);
  password_changed.Encode(bytes + kPasswordChanged);
  bytes[kUserFlags] = flags;
}

}  // namespace po
