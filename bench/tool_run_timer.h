#pragma once
// Times one run of a built tool for the benchmarks: the tools are built
// beside the benchmarks, in bin/; the run's output goes to /dev/null.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace po::bench {

// The seconds a run of `tool` with the arguments and the environment took,
// or a negative value when it failed; the tool's peak resident set in KB
// goes to `*peak_kb`.
inline double TimeToolRunWith(const char* tool, std::vector<std::string> args, std::vector<std::string> env,
                              long* peak_kb) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / tool).string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& setting : env) envp.push_back(setting.data());
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  *peak_kb = usage.ru_maxrss;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// A run that logs in with /N, /P and /D, under the C locale and the given
// root key.
inline double TimeToolRun(const char* tool, const std::string& user, const std::string& user_password,
                          const std::string& office, const std::string& root_key, long* peak_kb) {
  return TimeToolRunWith(tool, {"/N" + user, "/P" + user_password, "/D" + office},
                         {"TWROOTKEY=" + root_key, "LC_ALL=C"}, peak_kb);
}

// The best of three runs of `run`, which answers seconds or a negative
// value when it failed (then that is the answer).
template <typename Run>
double BestOfThree(Run run) {
  double best = run();
  for (int i = 0; i < 2 && best >= 0; ++i) best = std::min(best, run());
  return best;
}

// The best of five runs of each of `work` and `floor`, taken in turns, so
// that both meet the machine in the same moods; a negative answer when
// either failed.
struct WorkAndFloor {
  double work = -1;
  double floor = -1;
};
template <typename Work, typename Floor>
WorkAndFloor BestOfFiveInTurns(Work work, Floor floor) {
  WorkAndFloor best{work(), floor()};
  for (int i = 0; i < 4 && best.work >= 0 && best.floor >= 0; ++i) {
    best.work = std::min(best.work, work());
    best.floor = std::min(best.floor, floor());
  }
  if (best.work < 0 || best.floor < 0) return {};
  return best;
}

}  // namespace po::bench
