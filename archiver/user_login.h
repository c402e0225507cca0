#pragma once
// The log-in: the user found in the directory (plain words, the "N*"
// option or the prompt), aliases followed, the mailbox file opened, the
// password checked against its stored form with the policy's count of
// failed log-ins, a forced change when it has expired or is too short,
// and the log-in stamped into the directory entry.

#include <cstdint>
#include <string>
#include <string_view>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

struct ArchiverState;

// The longest password the engine stores (its stored form holds the text
// and a zero in 64 bytes).
inline constexpr int kMaxPasswordLength = 63;

// Mailbox file fields.
inline constexpr Dbp kInboxHead = 18;
inline constexpr Dbp kStoredPasswordLength = 60;
inline constexpr Dbp kStoredPassword = 62;
inline constexpr Dbp kUserRecordField = 124;
// UserRecord fields.
inline constexpr Dbp kPasswordChangeDate = 54;
inline constexpr Dbp kFailedLogins = 58;
inline constexpr Dbp kMailboxFlags = 60;
inline constexpr std::uint8_t kMailboxLocked = 0x01;

// The LoginPolicy copied from the post office (all zero without one).
struct LoginPolicy {
  std::uint16_t flags = 0;
  std::uint16_t minimum_word = 0;  // the minimum length less 1; 0xFFFF none
  std::uint16_t lifetime_days = 0;
  std::uint16_t failures_allowed = 0;

  static constexpr std::uint16_t kVerifyNewPassword = 0x0002;
  static constexpr std::uint16_t kNoPasswordNeeded = 0xFFFF;
  // The fewest characters a new password must have.
  int MinimumLength() const { return minimum_word == kNoPasswordNeeded ? 0 : minimum_word + 1; }
};

LoginPolicy PolicyOf(const ArchiverState& state);

// Logs the user in or ends the program: Escape at a prompt 2; no known
// name in three attempts, an unusable remote entry, a missing or
// incompatible mailbox file or the tries used up 1; a locked mailbox -1; a
// forced change not made -2.
void LogInUser(ArchiverState& state);

// 0 when the file holds no stored password, else whether the candidate
// matches it.
bool CheckStoredPassword(DbFileObject& file, std::string_view candidate);

// Keeps the count of failed log-ins in the UserRecord, under the mailbox
// file's lock: `failures` are added when they and `allowed` are both not 0,
// else the count is set to 0; a count that reaches `allowed` locks the
// mailbox.
void RecordLoginFailures(ArchiverState& state, std::uint16_t allowed, std::uint16_t failures);

// Stores a new password (length: characters + 1) and today as its change
// date.
void SetPassword(ArchiverState& state, std::string_view password);

}  // namespace po::archiver
