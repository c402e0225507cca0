#pragma once
// Runs a built tool as its own process, as a batch job would: arguments,
// standard input from a text (its end is the end of the input), standard
// output and standard error captured apart, the exit code.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"

namespace po::test {

struct ToolOutput {
  std::string out;
  std::string err;
  int exit_code = -1;  // 128 + the signal when a signal ended it
};

// Where a tool's standard output goes: captured apart, to a full disk, to
// nowhere (closed), or into the same file as standard error (as 2>&1).
enum class OutputTo { kCaptured, kFullDisk, kClosed, kErrorFile };

struct ToolCall {
  std::string program;  // "showbook", or the absolute path of a copy
  // The directory the tool runs in; empty for the test's own.
  std::string working_directory;
  std::vector<std::string> args;
  std::string input;
  // "NAME=value" settings; unless they set them, the tool also gets
  // LC_ALL=C and, when `root_key_file` is set, TWROOTKEY. Nothing else of
  // the test's environment reaches it but the sanitizers' options.
  std::vector<std::string> env;
  std::string root_key_file;
  // /dev/full stands for a full disk.
  OutputTo output_to = OutputTo::kCaptured;
};

// The path of a built tool (an absolute `program` is taken as it is).
std::string ToolPath(const std::string& program);

// The environment block of a call.
std::vector<std::string> ToolEnvironment(const ToolCall& call);

ToolOutput RunToolProcess(const ToolCall& call);

// The child of a PtyTerminal that runs the call's tool with its arguments
// and environment on the terminal (its input and output are not redirected).
PtyTerminal::Child ToolOnTerminal(const ToolCall& call);
// The terminal's screen, its rows one per line.
std::string ScreenText(PtyTerminal& terminal);

// A tool started with its standard input held open, for tests that look at
// the process while it waits at a prompt.
class RunningTool {
 public:
  explicit RunningTool(const ToolCall& call);
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the tool has written `text` on standard error; false after
  // `timeout_ms`.
  bool WaitForError(const std::string& text, int timeout_ms = 10000);
  // Types a line into its standard input.
  void SendLine(const std::string& line);
  // Ends its input and waits for it to end.
  ToolOutput Finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string out_path_;
  std::string err_path_;
};

}  // namespace po::test
