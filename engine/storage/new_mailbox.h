#pragma once
// The layout of page 0 of a new mailbox file: the 128-byte header, the
// UserRecord at 128, the inbox's 38-byte titled record at 256 (linked from
// header byte 18, its back link 18) and its title "Inbox" at 294. The
// format level is dirvault's. The key header then goes to page 1, which
// moves the end pointer to 1024, so the file grows from there.

#include <array>
#include <cstdint>

#include "engine/files/db_page.h"

namespace po {

struct NewMailboxLayout {
  static constexpr DBP kUserRecord = 128;
  static constexpr DBP kInbox = 256;
  static constexpr DBP kInboxTitle = 294;
  static constexpr std::size_t kInboxRecordSize = 38;
  static constexpr char kInboxTitleText[] = "Inbox";
  // The end pointer once the key header has been written.
  static constexpr DBP kEndAfterKeyHeader = 1024;

  // Page 0 of the new file (without its page check, which the writer adds).
  static std::array<std::uint8_t, DbPage::kSize> Page0(std::uint16_t format_level);
};

}  // namespace po
