#pragma once
// The password steps of a user log-in, used by Session::CheckUserPassword.

#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/session/login_policy.h"

namespace po {

class Session;

// True when the log-in must check a password: always for a post-office
// entry and when the mailbox holds a password (or anything but the empty
// one); for an empty stored password only when the policy requires one.
bool PasswordNeeded(Session& session, const LoginPolicy& policy);
// Checks the password and sets the log-in state (1, or 2 for the
// administrator); -6 after a wrong password (counted, then logged out),
// -11 when a first password cannot be stored (logged out).
EngineError CheckPassword(Session& session, std::string_view password);
// Counts `n` failed log-ins in the user record (0 resets the count) and
// locks the mailbox when the policy's limit is reached.
void CountFailedLogin(Session& session, int n);
// True when the user's password has expired under the policy.
bool PasswordExpired(Session& session, const LoginPolicy& policy);

}  // namespace po
