#pragma once
// The main record of each paged database file, named by header byte 124:
// the PostOfficeRecord in dirvault and the UserRecord in a mailbox file.
// Little-endian fields at fixed offsets; bytes not named are kept as found.
// The offsets are named here once, for the codecs below and for the code
// that reads or writes a single field at the record's DBP.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/base/date_time.h"
#include "engine/files/db_page.h"

namespace po {

class PageTable;

// Fields at the same offset in both main records: the titled chains keep
// their last record and their message totals there, whichever file they
// are in.
namespace main_record {
inline constexpr DBP kLastList = 8;       // last public (dirvault) or private (usr) mailing list
inline constexpr DBP kLastTitled = 12;    // last bulletin board (dirvault) or folder (usr)
inline constexpr DBP kMessageTotal = 36;  // messages over the boards or folders
inline constexpr DBP kUnreadTotal = 40;   // unread messages over the boards or folders
}  // namespace main_record

namespace post_office_record {
inline constexpr DBP kLastEntry = 0;               // last directory entry of the chain
inline constexpr DBP kLastPublicList = main_record::kLastList;
inline constexpr DBP kLastBoard = main_record::kLastTitled;
inline constexpr DBP kEntryTableLimit = 20;        // three-level entry-number table: limit, then root
inline constexpr DBP kEntryTableRoot = 24;
inline constexpr DBP kSlotTableLimit = 28;         // three-level slot position table: limit, then root
inline constexpr DBP kSlotTableRoot = 32;
inline constexpr DBP kBoardMessages = main_record::kMessageTotal;  // totals over the bulletin boards
inline constexpr DBP kBoardUnread = main_record::kUnreadTotal;
inline constexpr DBP kFlags = 46;                  // 8-bit
inline constexpr DBP kDate = 48;                   // DateStamp
inline constexpr DBP kWord = 52;                   // 16-bit
inline constexpr DBP kMinClientVersion = 62;       // 8-bit, unsigned
inline constexpr DBP kPairedTime = 68;             // TimeStamp
inline constexpr DBP kPairedDate = 72;             // DateStamp
inline constexpr DBP kEntriesAbove = 78;           // directory entries above 65,535
inline constexpr DBP kRemotesAbove = 82;           // remote entries above 65,535
}  // namespace post_office_record

namespace user_record {
inline constexpr DBP kInbox = 4;             // the "Inbox" record
inline constexpr DBP kLastPrivateList = main_record::kLastList;
inline constexpr DBP kLastFolder = main_record::kLastTitled;
inline constexpr DBP kFolderMessages = main_record::kMessageTotal;  // totals over the folders
inline constexpr DBP kFolderUnread = main_record::kUnreadTotal;
inline constexpr DBP kPasswordChanged = 54;  // DateStamp
inline constexpr DBP kFailedLogins = 58;     // 16-bit
inline constexpr DBP kFlags = 60;            // 8-bit
}  // namespace user_record

struct PostOfficeRecord {
  // Size of the record as this suite writes it; a record read from a file
  // must hold at least the named fields.
  static constexpr std::size_t kSize = 128;
  static constexpr std::size_t kMinSize = 86;

  // Bits of `flags`.
  static constexpr std::uint8_t kFlagA = 0x01;               // kept as a session flag
  static constexpr std::uint8_t kMailDirectoryUpdates = 0x02;
  static constexpr std::uint8_t kReadOnly = 0x08;
  static constexpr std::uint8_t kFlagC = 0x10;               // reported by the flat interface

  // The fields, in the order of their offsets (post_office_record above).
  DBP last_entry = 0;
  DBP last_public_list = 0;
  DBP last_board = 0;
  std::int32_t entry_table_limit = 0;
  DBP entry_table_root = 0;
  std::int32_t slot_table_limit = 0;
  DBP slot_table_root = 0;
  std::int32_t board_messages = 0;
  std::int32_t board_unread = 0;
  std::uint8_t flags = 0;
  DateStamp date;
  std::uint16_t word = 0;  // read by the post-office queries
  std::uint8_t min_client_version = 0;
  TimeStamp paired_time;   // read with paired_date
  DateStamp paired_date;
  std::int32_t entries_above = 0;
  std::int32_t remotes_above = 0;
  std::array<std::uint8_t, kSize> raw{};

  // Decodes from n bytes (at most kSize are kept); nullopt below kMinSize.
  static std::optional<PostOfficeRecord> Decode(const std::uint8_t* bytes, std::size_t n);
  // Writes kSize bytes.
  void Encode(std::uint8_t* bytes) const;
};

// The post office record that dirvault's header byte 124 names, when it
// lies inside the file and within its page and holds at least the named
// fields; nullopt otherwise. The bytes up to the page check are read, at
// most kSize.
std::optional<PostOfficeRecord> ReadPostOfficeRecord(PageTable& dirvault);

struct UserRecord {
  static constexpr std::size_t kSize = 128;
  static constexpr std::uint8_t kLockedOut = 0x01;  // bit of `flags`

  // The fields, in the order of their offsets (user_record above).
  DBP inbox = 0;
  DBP last_private_list = 0;
  DBP last_folder = 0;
  std::int32_t folder_messages = 0;
  std::int32_t folder_unread = 0;
  DateStamp password_changed;  // all four bytes 0xFF = expired
  std::uint16_t failed_logins = 0;
  std::uint8_t flags = 0;
  std::array<std::uint8_t, kSize> raw{};

  static std::optional<UserRecord> Decode(const std::uint8_t* bytes, std::size_t n);
  void Encode(std::uint8_t* bytes) const;

  bool PasswordMarkedExpired() const { return password_changed.Packed() == 0xFFFFFFFFu; }
};

}  // namespace po
