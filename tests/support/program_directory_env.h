#pragma once
// An Env that answers a directory of the test's choosing as the program's
// own, and optionally another DOS code page.

#include <optional>
#include <string>

#include "tests/support/forwarding_env.h"

namespace po::test {

class ProgramDirectoryEnv : public ForwardingEnv {
 public:
  ProgramDirectoryEnv(Env* base, std::string directory, std::optional<int> code_page = std::nullopt)
      : ForwardingEnv(base), directory_(std::move(directory)), code_page_(code_page) {}
  std::string ProgramDirectory() override { return directory_; }
  int CodePage() override { return code_page_ ? *code_page_ : ForwardingEnv::CodePage(); }

 private:
  std::string directory_;
  std::optional<int> code_page_;
};

}  // namespace po::test
