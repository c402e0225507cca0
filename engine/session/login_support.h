#pragma once
// What the log-in and the password operations share: the mailbox file's
// user record and stored-password fields, and the administrator rule.

#include <cstdint>
#include <optional>

#include "engine/files/main_records.h"

namespace po {

class PageTable;
class Session;

// The user record named by the mailbox file's header, or nullopt when it
// cannot be read.
std::optional<UserRecord> ReadUserRecord(PageTable& mailbox);
// Writes it back; the file must be inside an update.
bool WriteUserRecord(PageTable& mailbox, const UserRecord& record);

// True when the mailbox file's header names a stored password.
bool HasStoredPassword(PageTable& mailbox);

// The administrator's user number: dirvault header 120, a stored 0
// counting as user 1.
std::int32_t EffectiveAdministrator(PageTable& dirvault);

// The longest password the 64-byte stored form holds.
inline constexpr std::size_t kLongestPassword = 63;

}  // namespace po
