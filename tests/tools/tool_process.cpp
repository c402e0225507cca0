/*
 * Runs a tool as a child process and hands back what it wrote and how it ended. RunToolProcess
 * does it in one go: the input goes into a temporary file, the tool runs to its end, and the
 * captured output is read back. RunningTool keeps a pipe open as the input, so a test can look at
 * the tool and type lines before Finish ends it. Both go through Start for the fork and WaitFor
 * for the exit code. Output goes to files and not pipes, so a tool that writes a lot does not
 * block on a reader.
 */
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace po::test {
namespace {

// A file that cannot be opened reads as an empty text, with no error raised.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// mkstemp creates the file and writes the final name over the X's in place, which is why Start can
// open it without O_CREAT. The caller has to unlink it.
std::string TempPath(const char* what) {
  std::string path = std::string("/tmp/po-tool-") + what + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return path;
}

// The pointers lead into the strings' own storage, so `texts` must stay alive and unchanged until
// execve. The closing null marks the end of the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Forks and execs the tool with `input_fd` as standard input and the two
// files as standard output and standard error.
pid_t Start(const ToolCall& call, int input_fd, const std::string& out_path, const std::string& err_path) {
  // The vectors are built before the fork, so the child allocates nothing and goes straight to
  // system calls.
  std::vector<std::string> argv_texts = {ToolPath(call.program)};
  argv_texts.insert(argv_texts.end(), call.args.begin(), call.args.end());
  std::vector<std::string> env_texts = ToolEnvironment(call);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_TRUNC);
    // The child leaves through _exit, so it neither flushes the test's buffered output a second
    // time nor runs its exit handlers. Its setup failures show up as exit codes: 126 for a file,
    // 125 for the directory, 127 for the exec.
    if (out < 0 || err < 0) ::_exit(126);
    if (!call.working_directory.empty() && ::chdir(call.working_directory.c_str()) != 0) ::_exit(125);
    ::dup2(input_fd, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (call.output_to == OutputTo::kClosed) ::close(1);
    // Both descriptors then share one file offset, so the two streams append in turn and do not
    // overwrite each other.
    if (call.output_to == OutputTo::kErrorFile) ::dup2(err, 1);
    if (call.output_to == OutputTo::kFullDisk) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) ::_exit(126);
      ::dup2(full, 1);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated; other errors give -1.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A tool ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string ToolPath(const std::string& program) {
  if (!program.empty() && program.front() == '/') return program;
  return std::string(PO_BIN_DIR) + "/" + program;
}

std::vector<std::string> ToolEnvironment(const ToolCall& call) {
  std::vector<std::string> env = call.env;
  auto set_unless_given = [&env](const std::string& name, const std::string& value) {
    // The name is compared with its "=" at the start of the setting, so a longer name that begins
    // alike does not count as given.
    for (const std::string& setting : env) {
      if (setting.rfind(name + "=", 0) == 0) return;
    }
    env.push_back(name + "=" + value);
  };
  set_unless_given("LC_ALL", "C");
  if (!call.root_key_file.empty()) set_unless_given("TWROOTKEY", call.root_key_file);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) set_unless_given(name, value);
  }
  return env;
}

ToolOutput RunToolProcess(const ToolCall& call) {
  const std::string in_path = TempPath("in");
  const std::string out_path = TempPath("out");
  const std::string err_path = TempPath("err");
  // The unnamed stream is destroyed at the end of this statement, which flushes the input to disk
  // before the tool starts reading.
  std::ofstream(in_path, std::ios::binary) << call.input;
  const int input = ::open(in_path.c_str(), O_RDONLY);
  const pid_t pid = Start(call, input, out_path, err_path);
  ::close(input);
  ToolOutput output;
  output.exit_code = WaitFor(pid);
  output.out = ReadWhole(out_path);
  output.err = ReadWhole(err_path);
  for (const std::string& path : {in_path, out_path, err_path}) ::unlink(path.c_str());
  return output;
}

RunningTool::RunningTool(const ToolCall& call) : out_path_(TempPath("out")), err_path_(TempPath("err")) {
  int pipe_fds[2];
  // Close-on-exec, so that the tool holds no write end of its own input.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = Start(call, pipe_fds[0], out_path_, err_path_);
  ::close(pipe_fds[0]);
  input_ = pipe_fds[1];
}

// After Finish both members are -1 and just the files are left to remove; otherwise the tool is
// killed and reaped here, so that no zombie stays behind.
RunningTool::~RunningTool() {
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitFor(pid_);
  }
  ::unlink(out_path_.c_str());
  ::unlink(err_path_.c_str());
}

// Rereads the whole error file about every 10 ms, so text written before the call is found too.
bool RunningTool::WaitForError(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadWhole(err_path_).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void RunningTool::SendLine(const std::string& line) {
  const std::string bytes = line + "\n";
  if (::write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write to the tool failed");
  }
}

ToolOutput RunningTool::Finish() {
  ::close(input_);
  // The closed pipe is the tool's end of input; waiting first would hang on a tool that still
  // reads. The -1 keeps the destructor from closing the descriptor again.
  input_ = -1;
  ToolOutput output;
  output.exit_code = WaitFor(pid_);
  // A reaped process id may be reused, so the destructor must not signal it.
  pid_ = -1;
  output.out = ReadWhole(out_path_);
  output.err = ReadWhole(err_path_);
  return output;
}

PtyTerminal::Child ToolOnTerminal(const ToolCall& call) {
  std::vector<std::string> argv_texts = {ToolPath(call.program)};
  argv_texts.insert(argv_texts.end(), call.args.begin(), call.args.end());
  // The closure owns the strings, and the pointers are made inside the call, because copying or
  // moving the closure may change the addresses.
  return [argv_texts, env_texts = ToolEnvironment(call)](int) mutable {
    std::vector<char*> argv = Pointers(argv_texts);
    std::vector<char*> envp = Pointers(env_texts);
    ::execve(argv[0], argv.data(), envp.data());
    return 127;
  };
}

std::string ScreenText(PtyTerminal& terminal) {
  std::string text;
  for (int row = 0; row < terminal.screen().rows(); ++row) text += terminal.screen().Row(row) + "\n";
  return text;
}

}  // namespace po::test
