#pragma once
// How GRPAUDIT ends early: the stage that meets an error, or the Escape of
// a prompt, throws its exit code to main, which flushes the output and
// exits with it. Nothing is closed on the way: the process takes the
// session with it, and the post office files are left as the VIM calls
// left them.

namespace po::grpaudit {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitEscaped = 2;

struct ProgramExit {
  int code;
};

}  // namespace po::grpaudit
