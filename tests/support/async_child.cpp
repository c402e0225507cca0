/*
 * Forks a child joined to the test by two one-way pipes, where one byte is one signal and end of
 * file means the other side is gone.
 */
#include "tests/support/async_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace po::test {
namespace {

void SendByte(int fd) {
  const char byte = 1;
  if (write(fd, &byte, 1) != 1) std::perror("AsyncChild signal");
}

bool ReceiveByte(int fd) {
  char byte = 0;
  return read(fd, &byte, 1) == 1;
}

}  // namespace

void ChildLink::Signal() { SendByte(to_parent_); }
bool ChildLink::Await() { return ReceiveByte(from_parent_); }

AsyncChild::AsyncChild(const std::function<int(ChildLink&)>& body) {
  int down[2];
  int up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return;
  // Text still buffered at the fork would otherwise be printed by both processes.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Each side closes the ends it does not use; otherwise its own open write end would keep Await
    // from ever seeing end of file.
    close(down[1]);
    close(up[0]);
    ChildLink link;
    link.from_parent_ = down[0];
    link.to_parent_ = up[1];
    int status = 99;
    try {
      status = body(link);
    } catch (...) {
    }
    // Leaves without running the test process's exit handlers a second time.
    _exit(status);
  }
  close(down[0]);
  close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
}

AsyncChild::~AsyncChild() { Wait(); }

void AsyncChild::Signal() { SendByte(to_child_); }
bool AsyncChild::Await() { return ReceiveByte(from_child_); }

int AsyncChild::Wait() {
  if (pid_ <= 0) return status_;
  // Closed before waiting, so that a child blocked in Await gets false and can finish instead of
  // hanging both.
  close(to_child_);
  close(from_child_);
  int wstatus = 0;
  if (waitpid(pid_, &wstatus, 0) == pid_ && WIFEXITED(wstatus)) status_ = WEXITSTATUS(wstatus);
  pid_ = -1;
  return status_;
}

}  // namespace po::test
