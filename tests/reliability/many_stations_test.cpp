// Many stations at once on one post office: forked processes, each a user
// logged in at its own station (two share a user when there are more
// stations than users) sending to users and the board, reading, marking
// read, moving, copying and deleting, and one administrator station adding
// and deleting users, all with random timing. Afterwards the checker finds
// the post office whole, and every message a station sent is found in
// each recipient's containers as often as the ledgers say (delivered,
// plus copies, minus deletions), and on the board as often as it was
// posted there.
//
// PO_STRESS_STATIONS and PO_STRESS_OPERATIONS set the size (CI: 8 x 30;
// tests/reliability/long_run runs 16 x 1,000); the figures are printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/flat/flat_api.h"
#include "tests/reliability/reliability_office.h"
#include "tests/reliability/station.h"
#include "tests/support/async_child.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

bool StationSubjectText(const std::string& subject) { return subject.size() > 1 && subject[0] == 's' && subject.find('-') != std::string::npos; }

class ManyStationsTest : public ReliabilityTest {
 protected:
  // What the containers hold of the stations' messages.
  Expected Held() {
    Expected held;
    for (const OfficeUser& user : OfficeUsers()) {
      Session* session = CreateSession(directory().c_str());
      EXPECT_EQ(LoginSession(session, user.name.c_str(), user.password.c_str()), err::kOk) << user.name;
      for (const char* folder : {"", kFolder}) {
        for (const HeldMessage& message : FolderMessages(session, folder)) {
          if (StationSubjectText(message.subject)) ++held.links[{user.number, message.subject}];
        }
      }
      if (user.number == 1) {
        for (const HeldMessage& message : BoardMessages(session, kNewsBoard)) {
          if (StationSubjectText(message.subject)) ++held.board[message.subject];
        }
      }
      LogoutSession(session);
      DeleteSession(session);
    }
    return held;
  }
};

std::string Name(const std::string& subject) { return subject; }
std::string Name(const std::pair<std::int32_t, std::string>& key) {
  return key.second + " of user " + std::to_string(key.first);
}

const std::string& Subject(const std::string& subject) { return subject; }
const std::string& Subject(const std::pair<std::int32_t, std::string>& key) { return key.second; }

// Only the stations' own messages: the office's first messages and the
// receipts that marking them read sends are not in the ledgers.
template <typename Map>
void ExpectSame(const Map& expected, const Map& held) {
  for (const auto& [key, count] : expected) {
    if (!StationSubjectText(Subject(key))) continue;
    const auto found = held.find(key);
    EXPECT_EQ(found == held.end() ? 0 : found->second, count) << Name(key);
  }
  for (const auto& [key, count] : held) {
    if (expected.count(key) == 0) ADD_FAILURE() << Name(key) << ": " << count << " held, none sent";
  }
}

TEST_F(ManyStationsTest, StationsAtOnceLoseNothing) {
  BuildOffice();
  const int stations = Setting("PO_STRESS_STATIONS", 8);
  const int operations = Setting("PO_STRESS_OPERATIONS", 30);
  const std::vector<OfficeUser>& users = OfficeUsers();
  std::vector<std::string> ledgers;
  std::vector<std::unique_ptr<AsyncChild>> children;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < stations; ++s) {
    ledgers.push_back(dir_.File("..") + "/ledger-" + std::to_string(::getpid()) + "-" + std::to_string(s));
    std::remove(ledgers.back().c_str());
    StationPlan plan;
    plan.directory = directory();
    plan.scratch = scratch();
    plan.station = s;
    plan.user = s == 0 ? nullptr : &users[static_cast<std::size_t>(s - 1) % users.size()];
    plan.seed = 7919u * static_cast<unsigned>(s + 1);
    plan.operations = operations;
    plan.ledger = ledgers.back();
    children.push_back(std::make_unique<AsyncChild>([plan](ChildLink&) {
      PacedEnv paced;
      SetCurrentEnv(&paced);
      return RunStation(plan);
    }));
  }
  for (std::size_t s = 0; s < children.size(); ++s) EXPECT_EQ(children[s]->Wait(), 0) << "station " << s;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const PostOfficeCheck check = Check();
  EXPECT_TRUE(check.Clean()) << check.Report();
  const Expected expected = ReadLedgers(ledgers);
  const Expected held = Held();
  ExpectSame(expected.links, held.links);
  ExpectSame(expected.board, held.board);
  for (const std::string& ledger : ledgers) std::remove(ledger.c_str());
  std::printf("%d stations x %d operations in %.1f s: %zu records, %zu links, %zu board entries held\n", stations,
              operations, seconds, check.records, check.links, check.board_entries);
}

}  // namespace
}  // namespace po::test
