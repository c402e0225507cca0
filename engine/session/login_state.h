#pragma once
// The log-in state of a session: 0 not logged in, 1 a user, 2 the
// administrator, 3 a log-in under the post office's own name. Engine
// objects exist only in states 1 to 3.

#include <cstdint>

namespace po {

using LoginState = std::int16_t;

namespace login_state {
inline constexpr LoginState kNone = 0;
inline constexpr LoginState kUser = 1;
inline constexpr LoginState kAdministrator = 2;
inline constexpr LoginState kPostOffice = 3;
}  // namespace login_state

inline bool IsLoggedInState(int state) { return state >= login_state::kUser && state <= login_state::kPostOffice; }
// The administrator and the post office may change the post office's
// settings.
inline bool IsAdministratorState(int state) {
  return state == login_state::kAdministrator || state == login_state::kPostOffice;
}

}  // namespace po
