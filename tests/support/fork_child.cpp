/*
 * Forks, runs the body in the child and collects its exit status in the parent.
 */
#include "tests/support/fork_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace po::test {

ChildResult RunInChild(const std::function<int()>& body) {
  // Empties the stdio buffers first, so the child holds no copy of pending output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 99;
    }
    // _exit skips the exit handlers and static destructors inherited from the parent.
    _exit(status);
  }
  ChildResult result;
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return result;
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  }
  return result;
}

}  // namespace po::test
