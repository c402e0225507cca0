// Writes the demonstration post office that the README's run command lists
// with SHOWBOOK: a handful of local users, remote users, post offices and
// aliases with public and private mailing lists.
//
//   bench_demo_post_office DIR
//
// makes DIR (when needed), the post office in DIR/TWDATA and its root key
// record in DIR/root.key.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/sample_post_office.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 1;
  }
  const std::string base = argv[1];
  const std::string office = base + "/TWDATA";
  std::error_code error;
  std::filesystem::remove_all(office, error);
  std::filesystem::create_directories(office, error);
  if (error) {
    std::fprintf(stderr, "cannot make %s: %s\n", office.c_str(), error.message().c_str());
    return 1;
  }
  const std::string missing =
      po::test::BuildSamplePostOffice(office, po::test::DemoPostOffice(), base + "/root.key");
  if (!missing.empty()) {
    std::fprintf(stderr, "the sample post office cannot be built yet: %s\n", missing.c_str());
    return 1;
  }
  std::printf("post office in %s, root key record in %s/root.key\n", office.c_str(), base.c_str());
  return 0;
}
