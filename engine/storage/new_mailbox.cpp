/*
 * Builds the page purely in memory: the array starts zeroed, the header and user record are
 * encoded into it, and the inbox fields are stored at fixed offsets, so bytes nothing writes stay
 * zero.
 */
#include "engine/storage/new_mailbox.h"

#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/files/db_header.h"
#include "engine/files/main_records.h"

namespace po {
namespace {

// Fields of the inbox's titled record that a new mailbox sets.
constexpr std::size_t kTitleLength = 4;
constexpr std::size_t kTitle = 6;
constexpr std::size_t kBackLink = 30;

}  // namespace

std::array<std::uint8_t, DbPage::kSize> NewMailboxLayout::Page0(std::uint16_t format_level) {
  std::array<std::uint8_t, DbPage::kSize> page{};
  DbHeader h;
  h.end_pointer = kEndAfterKeyHeader;
  h.main_record = kUserRecord;
  h.inbox = kInbox;
  h.format_level = format_level;
  h.Encode(page.data());

  UserRecord user;
  user.inbox = kInbox;
  user.Encode(page.data() + kUserRecord);

  std::uint8_t* inbox = page.data() + kInbox;
  // sizeof counts the terminating zero, so the length stored is 6 and the title fills bytes 294 to
  // 299.
  StoreLe16(inbox + kTitleLength, sizeof kInboxTitleText);
  StoreLe32(inbox + kTitle, kInboxTitle);
  StoreLe32(inbox + kBackLink, header::kInbox);
  std::memcpy(page.data() + kInboxTitle, kInboxTitleText, sizeof kInboxTitleText);
  return page;
}

}  // namespace po
