#pragma once
// SHELVER's one orderly way out. The start-up installs QuitProgram as the
// engine's way out (SetQuitFunction), so every fatal end of the engine
// (EndProgram) comes here too. QuitProgram throws; ShelverMain catches it
// at the top, where ReleaseRun abandons what the run opened, and returns
// the exit code, of which the process keeps the low byte (-1 gives 255,
// -2 gives 254).

namespace po::archiver {

struct ArchiverState;

struct ShelverQuit {
  int exit_code;
};

[[noreturn]] void QuitProgram(int exit_code);

// The steps of the way out, in their order: the user's mailbox file and
// then the post office file are abandoned (their unwritten changes
// dropped, never written, their locks released, their handles closed), the
// sharing retry count is set back, and the scratch directory goes away.
void ReleaseRun(ArchiverState& state);

// The status the process ends with: the code's low byte.
constexpr int ProcessExitCode(int exit_code) { return exit_code & 0xFF; }

}  // namespace po::archiver
