#pragma once
// A station working on a shared post office, as the many-stations,
// killed-station and fault tests run it (usually in a forked process): a
// user who logs in once and then sends to users and the board, saves
// drafts, reads, marks read, moves and copies between the inbox and a
// folder, appends messages to an archive file, and deletes, at random; or
// the administrator, who adds, renames and deletes users.
//
// What a station did that changes what a container must hold goes to its
// ledger, one line an operation: "deliver <user number> <subject>",
// "board 0 <subject>", "copy <user number> <subject>", "delete <user
// number> <subject>", "draft <user number> <subject>", "archive <archive
// key> <subject>", and the administrator's "entry 1 <name>" (added) and
// "entry -1 <name>" (deleted, or the old name of one renamed). The ledgers
// of all stations together say what each container, archive file and the
// directory must hold afterwards.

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
  // The archive file the user appends to ("" none), and the key its
  // ledger lines name it by.
  std::string archive;
  int archive_key = 0;
};

// Runs the station's operations; 0 when every operation answered as it
// must, else 1 with the reason on standard error.
int RunStation(const StationPlan& plan);

// The subject of a message a station sent: "s<station>-<n>".
std::string StationSubject(int station, int n);

// What the ledgers say a container must hold: for each (user number,
// subject) the links of the inbox and folder together and those of
// "Drafts", for each subject the board's entries, for each (archive key,
// subject) the archived records, and for each name of the administrator's
// users 1 while it is in the directory.
struct Expected {
  using Key = std::pair<std::int32_t, std::string>;
  std::map<Key, int> links;
  std::map<Key, int> drafts;
  std::map<std::string, int> board;
  std::map<Key, int> archived;
  std::map<std::string, int> entries;
};
// Reads the ledger files.
Expected ReadLedgers(const std::vector<std::string>& ledgers);

}  // namespace po::test
