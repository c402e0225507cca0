#pragma once
// SHELVER's one orderly way out. QuitProgram throws; ShelverMain catches it
// at the top, closes what the run opened and returns the exit code, of
// which the process keeps the low byte (-1 gives 255, -2 gives 254).

#include <string_view>

namespace po::archiver {

struct ShelverQuit {
  int exit_code;
};

[[noreturn]] void QuitProgram(int exit_code);

// The status the process ends with: the code's low byte.
constexpr int ProcessExitCode(int exit_code) { return exit_code & 0xFF; }

// Prints `text` on standard output and quits with `exit_code`.
[[noreturn]] void QuitWithMessage(std::string_view text, int exit_code);

// Every message of SHELVER goes to standard output. Texts are code page
// bytes, shown in the locale's character set.
void PrintText(std::string_view text);

}  // namespace po::archiver
