#pragma once
// What the log-in and the password operations share: the mailbox file's
// user record and stored-password fields, and the administrator rule.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// Stores the 64-byte form of `password` (at most kLongestPassword bytes) as
// a new record of the mailbox file and names it in the header: length + 1
// at 60, the record's DBP at 62. The empty password gets its form too, so
// that the log-in never takes it for "no password yet". Inside an update
// of the file; the form stored before stays in the file unused.
void StorePassword(PageTable& mailbox, std::string_view password);

// The administrator's user number: dirvault header 120, a stored 0
// counting as user 1.
std::int32_t EffectiveAdministrator(PageTable& dirvault);

// The longest password the 64-byte stored form holds.
inline constexpr std::size_t kLongestPassword = 63;

}  // namespace po
