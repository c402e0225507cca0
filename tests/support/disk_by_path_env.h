#pragma once
// An Env whose free space depends on where a name lies: a directory given
// to SetFreeUnder reports its own free space for every name inside it, any
// other name the free space given to the constructor. So a test can put
// the post office on one disk and the current directory on another, full
// or with room, without mounting anything.

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/forwarding_env.h"

namespace po::test {

class DiskByPathEnv : public ForwardingEnv {
 public:
  DiskByPathEnv(Env* base, std::uint64_t free_elsewhere) : ForwardingEnv(base), free_elsewhere_(free_elsewhere) {}

  // Names inside the host directory `directory` (an absolute path without
  // a trailing '/') report `bytes` free.
  void SetFreeUnder(const std::string& directory, std::uint64_t bytes) {
    directory_ = directory;
    free_under_ = bytes;
  }

  std::optional<std::uint64_t> DiskFree(const std::string& name) override {
    const std::optional<std::string> path = base()->HostPath(name.empty() ? std::string(".") : name);
    if (!path) return std::nullopt;
    const bool inside = !directory_.empty() && (*path == directory_ || path->rfind(directory_ + "/", 0) == 0);
    return inside ? free_under_ : free_elsewhere_;
  }

 private:
  std::uint64_t free_elsewhere_;
  std::string directory_;
  std::uint64_t free_under_ = 0;
};

}  // namespace po::test
