/*
 * Remembers the current directory as text and changes to the given one; the destructor goes back
 * by that path, and a failed change in either direction is reported as a test failure.
 */
#pragma once
// Changes the current directory for the life of the object.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace po::test {

class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& directory) {
    char buffer[4096];
    old_ = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
    EXPECT_EQ(chdir(directory.c_str()), 0);
  }
  ~ScopedWorkingDirectory() {
    if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_;
  }
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::string old_;
};

}  // namespace po::test
