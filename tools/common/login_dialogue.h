#pragma once
// The log-in dialogue every tool runs after reading its command line: it
// logs in with the values it has and, as the engine answers, mends them
// (joins a password word to a name of several words, shifts the words of a
// tool with an extra word) or asks for the directory, the name or the
// password at a prompt.

#include "engine/flat/flat_api.h"
#include "tools/common/engine_handles.h"
#include "tools/common/login_values.h"
#include "tools/common/tool_table.h"

namespace po {

// Exit codes of the tools.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitEscaped = 2;

struct LoginOutcome {
  // kExitSuccess with a logged-in session; otherwise the exit code, after
  // the dialogue printed why.
  int exit_code = kExitFailure;
  SessionHandle session;
};

// Creates a session on the values' directory into `session` (deleting the
// one it held) and logs in; LoginSession's result. A directory longer than
// its buffer is answered as one that cannot be opened.
EngineError LoginToPostOffice(const LoginValues& values, SessionHandle* session);

LoginOutcome RunLoginDialogue(const ToolTable& table, LoginValues* values);

}  // namespace po
