/*
 * Reaches the log-in data of a mailbox through its file header, which holds the addresses of the
 * user record and the stored password. The user record is rewritten in place, while a new password
 * gets a new record and the header is pointed at it. The administrator's number comes from
 * dirvault's header instead.
 */
#include "engine/session/login_support.h"

#include <algorithm>
#include <array>

#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/files/page_table.h"
#include "engine/files/stored_password.h"
#include "engine/storage/allocator.h"
#include "engine/storage/page_table_store.h"

namespace po {

std::optional<UserRecord> ReadUserRecord(PageTable& mailbox) {
  std::array<std::uint8_t, UserRecord::kSize> bytes;
  if (!ReadRecord(mailbox, mailbox.ReadLong(header::kMainRecord), bytes.size(), bytes.data())) return std::nullopt;
  return UserRecord::Decode(bytes.data(), bytes.size());
}

bool WriteUserRecord(PageTable& mailbox, const UserRecord& record) {
  std::array<std::uint8_t, UserRecord::kSize> bytes;
  record.Encode(bytes.data());
  return WriteRecord(mailbox, mailbox.ReadLong(header::kMainRecord), bytes.size(), bytes.data());
}

bool HasStoredPassword(PageTable& mailbox) { return mailbox.ReadLong(header::kPassword) != 0; }

void StorePassword(PageTable& mailbox, std::string_view password) {
  const StoredPassword form = MakeStoredPassword(password.substr(0, kLongestPassword), mailbox.cipher());
  PageTableStore store(mailbox);
  const DBP stored = StoreBytes(static_cast<std::uint32_t>(form.size()), form.data(), store);
  // The length word is the password's length plus 1: 1 for an empty password and 64 for the
  // longest, 63 characters.
  mailbox.WriteWord(header::kPasswordLength, static_cast<std::uint16_t>(std::min(password.size(), kLongestPassword) + 1));
  // The address is known only once StoreBytes has placed the form, so the header is changed last.
  mailbox.WriteLong(header::kPassword, stored);
}

std::int32_t EffectiveAdministrator(PageTable& dirvault) {
  auto number = static_cast<std::int32_t>(dirvault.ReadLong(header::kAdministrator));
  return number == 0 ? 1 : number;
}

}  // namespace po
