#pragma once
// Runs a function in a forked child process and reports how it ended.

#include <functional>

namespace po::test {

struct ChildResult {
  bool exited = false;  // ended through exit rather than a signal
  int status = -1;      // the exit status when it exited
};

// Runs `body` in a child; the child exits with what body returns.
ChildResult RunInChild(const std::function<int()>& body);

}  // namespace po::test
