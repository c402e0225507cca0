#pragma once
// A forked child process that runs beside the test, with two pipes so that
// parent and child can wait for each other at chosen points (for example:
// the child holds a lock until the parent has tried it).

#include <sys/types.h>

#include <functional>

namespace po::test {

class AsyncChild;

// The child's side of the pipes.
class ChildLink {
 public:
  void Signal();
  // False when the parent is gone.
  bool Await();

 private:
  friend class AsyncChild;
  int to_parent_ = -1;
  int from_parent_ = -1;
};

class AsyncChild {
 public:
  // Forks; the child runs `body` and exits with what it returns (99 when
  // it throws).
  explicit AsyncChild(const std::function<int(ChildLink&)>& body);
  // Waits for the child when Wait was not called.
  ~AsyncChild();
  AsyncChild(const AsyncChild&) = delete;
  AsyncChild& operator=(const AsyncChild&) = delete;

  void Signal();
  // False when the child ended without signalling.
  bool Await();
  // The child's exit status, -1 when it did not exit normally.
  int Wait();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int status_ = -1;
};

}  // namespace po::test
