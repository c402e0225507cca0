// check_post_office <post office directory>: runs the consistency checker
// over a post office at rest (no station working on it) and prints its
// findings, one a line, then a line of figures. The root key record comes
// from the file named by TWROOTKEY, as for every program. Exits 0 when the
// post office holds together, 1 when only leaked space was found, 2 on a
// fault or a counter that disagrees, 3 when it could not be checked.

#include <cstdio>
#include <string>

#include "engine/files/file_cipher.h"
#include "engine/files/root_key.h"
#include "platform/env.h"
#include "tests/support/post_office_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_post_office <post office directory>\n");
    return 3;
  }
  const po::RootKeyLoad root = po::LoadRootKey();
  if (!root.record) {
    std::fprintf(stderr, "%s\n", root.error.c_str());
    return 3;
  }
  const po::FileCipher root_source = po::FileCipher::FromKeyRecord(*root.record);
  const po::test::PostOfficeCheck check = po::test::CheckPostOffice(argv[1], root_source);
  std::fputs(check.Report().c_str(), stdout);
  std::printf("%zu records, %zu links, %zu board entries, %zu mailboxes: %zu faults, %zu counters behind, %zu leaks\n",
              check.records, check.links, check.board_entries, check.mailboxes, check.faults.size(),
              check.counters.size(), check.leaks.size());
  if (std::fflush(stdout) != 0) return 3;
  if (!check.faults.empty() || !check.counters.empty()) return 2;
  return check.leaks.empty() ? 0 : 1;
}
