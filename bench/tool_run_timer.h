#pragma once
// Times one run of a built tool for the benchmarks: the tools are built
// beside the benchmarks, in bin/; the run logs in with /N, /P and /D, under
// the C locale and the given root key, with its output sent to /dev/null.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace po::bench {

// The seconds the run took, or a negative value when it failed; the tool's
// peak resident set in KB goes to `*peak_kb`.
inline double TimeToolRun(const char* tool, const std::string& user, const std::string& user_password,
                          const std::string& office, const std::string& root_key, long* peak_kb) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / tool).string();
  std::string name = "/N" + user;
  std::string password = "/P" + user_password;
  std::string directory = "/D" + office;
  std::string key = "TWROOTKEY=" + root_key;
  std::string locale = "LC_ALL=C";
  char* argv[] = {const_cast<char*>(program.c_str()), name.data(), password.data(), directory.data(), nullptr};
  char* envp[] = {key.data(), locale.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  *peak_kb = usage.ru_maxrss;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace po::bench
