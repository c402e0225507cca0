// Passwords of a logged-in user and the password steps of the log-in:
// checking the given password against the stored form under the post
// office's policy, counting failures and locking out, expiry, and setting
// a new password.

#include "engine/files/db_header.h"
#include "engine/directory/directory_entry.h"
#include "engine/session/login_password.h"
#include "engine/session/login_state.h"
#include "engine/session/login_support.h"
#include "engine/files/page_table.h"
#include "engine/session/profile.h"
#include "engine/base/progress_notifier.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

bool IsPostOfficeEntry(const Session& session) { return (session.entry_flags() & entry_flag::kPostOffice) != 0; }
bool IsRemoteEntry(const Session& session) { return (session.entry_flags() & entry_flag::kRemote) != 0; }

bool MatchesMailbox(Session& session, std::string_view password) {
  return session.user_file() != nullptr && CheckStoredPassword(*session.user_file(), std::string(password).c_str());
}

}  // namespace

// The entry test comes first, so a post-office entry returns before the mailbox table is
// dereferenced; for other entries the mailbox must be open. The policy decides only when the
// header names no stored record and its length word is 1, which is length + 1 for an empty
// password.
bool PasswordNeeded(Session& session, const LoginPolicy& policy) {
  if (IsPostOfficeEntry(session)) return true;
  PageTable& mailbox = *session.user_file();
  if (HasStoredPassword(mailbox) || mailbox.ReadWord(header::kPasswordLength) != 1) return true;
  return policy.RequiresPassword();  // an empty password is stored
}

// Tries the sources in a fixed order: a first password, the mailbox's own password, then, for a
// post-office entry, the password in dirvault's header. Both the mailbox and dirvault must be
// open, since their tables are dereferenced without a test. The log-in state is set only at the
// end, so a failed check leaves through Logout instead.
EngineError CheckPassword(Session& session, std::string_view password) {
  LoginState state = login_state::kNone;
  if (!HasStoredPassword(*session.user_file())) {
    // The user's first password: the given one becomes it.
    if (session.SetPassword(password) != err::kOk) {
      session.Logout();
      return err::kPasswordTooShort;
    }
    state = login_state::kUser;
  } else if (MatchesMailbox(session, password)) {
    state = login_state::kUser;
  } else if (IsPostOfficeEntry(session) &&
             CheckStoredPassword(*session.post_office_table(), std::string(password).c_str())) {
    state = login_state::kAdministrator;
  } else {
    // CountFailedLogin writes to the mailbox and reads dirvault's policy, so it runs before the
    // session is logged out.
    CountFailedLogin(session, 1);
    session.Logout();
    return err::kWrongPassword;
  }
  // A user who gave their own password is still raised to administrator when their number is the
  // one dirvault names. With 0 stored there, EffectiveAdministrator gives 1, so user 1 is raised
  // and user 2 stays a plain user.
  if (state == login_state::kUser &&
      EffectiveAdministrator(*session.post_office_table()) == static_cast<std::int32_t>(session.user_number())) {
    state = login_state::kAdministrator;
  }
  session.set_login_state(state);
  return err::kOk;
}

void CountFailedLogin(Session& session, int n) {
  PageTable& mailbox = *session.user_file();
  LoginPolicy policy = ReadLoginPolicy(*session.post_office_table());
  UpdateScope update(mailbox);
  if (std::optional<UserRecord> record = ReadUserRecord(mailbox)) {
    // Without a limit in the policy the count is put back to 0 even when n is not 0.
    if (n != 0 && policy.allowed_failures != 0) {
      record->failed_logins = static_cast<std::uint16_t>(record->failed_logins + n);
    } else {
      record->failed_logins = 0;
    }
    // With a limit of 3 and 2 failures on record, one more makes 3 and sets the lock. The flag is
    // only ever set here, so resetting the count with n = 0 does not unlock a mailbox.
    if (policy.allowed_failures != 0 && record->failed_logins >= policy.allowed_failures) {
      record->flags |= UserRecord::kLockedOut;
    }
    WriteUserRecord(mailbox, *record);
  }
  update.Commit();
  session.set_failed_logins(0);
}

// A mailbox with no stored password, or with a user record that cannot be read, counts as expired.
// The call is not a pure test: it may write a starting date to the mailbox.
bool PasswordExpired(Session& session, const LoginPolicy& policy) {
  PageTable& mailbox = *session.user_file();
  if (!HasStoredPassword(mailbox)) return true;
  std::optional<UserRecord> record = ReadUserRecord(mailbox);
  if (!record) return true;
  DateStamp changed = record->password_changed;
  DateStamp today = Today();
  if (changed.Packed() == 0 && policy.lifetime_days != 0) {
    // A password never dated starts its lifetime now.
    UpdateScope update(mailbox);
    // The record is read again inside the update, so the write starts from its contents at that
    // point and not from the earlier copy.
    if (std::optional<UserRecord> fresh = ReadUserRecord(mailbox)) {
      fresh->password_changed = today;
      WriteUserRecord(mailbox, *fresh);
    }
    update.Commit();
    changed = today;
  }
  // The expiry mark is tested before the lifetime, so it holds even when the policy lets passwords
  // live forever.
  if (record->PasswordMarkedExpired()) return true;
  if (policy.lifetime_days == 0) return false;
  std::int32_t days = DaysBetween(changed, today);
  std::int32_t lifetime = policy.lifetime_days;
  // With a lifetime of 30, a difference of 30 days either way is still valid and 31 either way is
  // expired. A change date far in the future therefore does not keep a password alive.
  return days > lifetime || days < -lifetime;
}

// Compares only with the mailbox's password; it counts no failure and leaves the log-in state
// alone.
EngineError Session::VerifyPassword(std::string_view password) {
  if (login_state() == login_state::kNone) return err::kNotLoggedIn;
  if (IsRemoteEntry(*this) && !IsPostOfficeEntry(*this)) return err::kFailure;
  if (user_file() == nullptr) return err::kFailure;
  return MatchesMailbox(*this, password) ? err::kOk : err::kWrongPassword;
}

// The log-in test sits here and not in SetPassword, because CheckPassword calls SetPassword for a
// first password before the log-in state is set.
EngineError Session::ChangePassword(std::string_view password) {
  if (login_state() == login_state::kNone) return err::kNotLoggedIn;
  return SetPassword(password);
}

EngineError Session::SetPassword(std::string_view password) {
  ProgressNotifier progress(this, ProgressKind::kChangePassword, this, 0);
  if (user_file() == nullptr || post_office_table() == nullptr) return err::kFailure;
  LoginPolicy policy = ReadLoginPolicy(*post_office_table());
  // Remote entries skip the minimum length. For others, a stored word of 5 refuses 5 characters
  // and accepts 6.
  if (!IsRemoteEntry(*this) && policy.TooShort(password.size())) return err::kMustChangePassword;
  // The stored form holds 63 characters; a longer password could never
  // match again, so it is refused rather than cut.
  if (password.size() > kLongestPassword) return err::kTooLong;
  UserPT& mailbox = *user_file();
  // One update covers both the new password and its date, which restarts the lifetime that
  // PasswordExpired measures.
  UpdateScope update(mailbox);
  StorePassword(mailbox, password);
  if (std::optional<UserRecord> record = ReadUserRecord(mailbox)) {
    record->password_changed = Today();
    WriteUserRecord(mailbox, *record);
  }
  update.Commit();
  return err::kOk;
}

}  // namespace po
