#pragma once
// The main record of each paged database file, named by header byte 124:
// the PostOfficeRecord in dirvault and the UserRecord in a mailbox file.
// Little-endian fields at fixed offsets; bytes not named are kept as found.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/base/date_time.h"
#include "engine/files/db_page.h"

namespace po {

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

  DBP last_entry = 0;                // 0
  DBP last_public_list = 0;          // 8
  DBP last_board = 0;                // 12
  std::int32_t entry_table_limit = 0;  // 20: three-level entry-number table
  DBP entry_table_root = 0;            // 24
  std::int32_t slot_table_limit = 0;   // 28: three-level slot position table
  DBP slot_table_root = 0;             // 32
  std::int32_t board_messages = 0;     // 36: totals over the bulletin boards
  std::int32_t board_unread = 0;       // 40
  std::uint8_t flags = 0;              // 46
  DateStamp date;                      // 48
  std::uint16_t word = 0;              // 52: read by the post-office queries
  std::uint8_t min_client_version = 0; // 62
  TimeStamp paired_time;               // 68: read with paired_date
  DateStamp paired_date;               // 72
  std::int32_t entries_above = 0;      // 78: directory entries above 65,535
  std::int32_t remotes_above = 0;      // 82: remote entries above 65,535
  std::array<std::uint8_t, kSize> raw{};

  // Decodes from n bytes (at most kSize are kept); nullopt below kMinSize.
  static std::optional<PostOfficeRecord> Decode(const std::uint8_t* bytes, std::size_t n);
  // Writes kSize bytes.
  void Encode(std::uint8_t* bytes) const;
};

struct UserRecord {
  static constexpr std::size_t kSize = 128;
  static constexpr std::uint8_t kLockedOut = 0x01;  // bit of `flags`

  DBP inbox = 0;                     // 4
  DBP last_private_list = 0;         // 8
  DBP last_folder = 0;               // 12
  std::int32_t folder_messages = 0;  // 36: totals over the folders
  std::int32_t folder_unread = 0;    // 40
  DateStamp password_changed;        // 54: all four bytes 0xFF = expired
  std::uint16_t failed_logins = 0;   // 58
  std::uint8_t flags = 0;            // 60
  std::array<std::uint8_t, kSize> raw{};

  static std::optional<UserRecord> Decode(const std::uint8_t* bytes, std::size_t n);
  void Encode(std::uint8_t* bytes) const;

  bool PasswordMarkedExpired() const { return password_changed.Packed() == 0xFFFFFFFFu; }
};

}  // namespace po
