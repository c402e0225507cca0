#pragma once
// A station working on a shared post office, as the many-stations,
// killed-station and fault tests run it (usually in a forked process): a
// user who logs in once and then sends to users and the board, reads,
// marks read, moves and copies between the inbox and a folder, and
// deletes, at random; or the administrator, who adds and deletes users.
//
// What a station did that changes what a mailbox must hold goes to its
// ledger, one line an operation: "deliver <user number> <subject>",
// "board 0 <subject>", "copy <user number> <subject>", "delete <user
// number> <subject>". The ledgers of all stations together say what each
// container must hold afterwards.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "tests/support/forwarding_env.h"

namespace po::test {

struct OfficeUser;

// The real environment whose retry waits last a hundredth of a second
// for each tenth asked for: stations contend for locks for real, and the
// runs stay short.
class PacedEnv : public ForwardingEnv {
 public:
  PacedEnv();
  void WaitTenths(int n) override;
};

struct StationPlan {
  std::string directory;
  int station = 0;              // names its subjects
  const OfficeUser* user = nullptr;  // null: the administrator
  unsigned seed = 1;
  int operations = 0;
  std::string ledger;  // file the ledger lines are appended to ("" none)
  // The station's current directory, where content streams keep their
  // scratch files (a killed station leaves its own there); "" keeps it.
  std::string scratch;
};

// Runs the station's operations; 0 when every operation answered as it
// must, else 1 with the reason on standard error.
int RunStation(const StationPlan& plan);

// The subject of a message a station sent: "s<station>-<n>".
std::string StationSubject(int station, int n);

// What the ledgers say a container must hold: for each (user number,
// subject) the links, and for each subject the board's entries.
struct Expected {
  std::map<std::pair<std::int32_t, std::string>, int> links;
  std::map<std::string, int> board;
};
// Reads the ledger files.
Expected ReadLedgers(const std::vector<std::string>& ledgers);

}  // namespace po::test
