// Stations killed (SIGKILL) at random points while they work: between two
// kills another station works on the post office (the dead station's
// locks went with its process), and the checker then finds no fault: at
// most leaked space, never a link to a freed or unwritten record or a
// broken chain (a back link astray is counted: see below). A counter left
// one step behind (its update's pages were
// not all written) is counted, not failed: without a journal the pages of
// one update cannot be written as one. The stations killed are users'
// (sending, reading, moving, copying, deleting): a station killed inside
// a directory update can break the directory's chain and indexes, which
// likewise only a journal would prevent.
//
// PO_KILLS sets the number of kills (CI: 40; tests/reliability/long_run
// runs 400); the figures are printed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/reliability/reliability_office.h"
#include "tests/reliability/station.h"

namespace po::test {
namespace {

// Forks a station; the child never returns.
pid_t StartStation(const StationPlan& plan) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    PacedEnv paced;
    SetCurrentEnv(&paced);
    int status = 99;
    try {
      status = RunStation(plan);
    } catch (...) {
    }
    _exit(status);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class KilledStationsTest : public ReliabilityTest {};

TEST_F(KilledStationsTest, AKilledStationLeavesAtMostLeakedSpace) {
  BuildOffice();
  const int kills = Setting("PO_KILLS", 40);
  const std::vector<OfficeUser>& users = OfficeUsers();
  std::mt19937 random(1234);
  int killed_inside = 0;
  std::size_t leaks = 0;
  std::size_t counters = 0;
  int kills_leaving_counters = 0;
  std::size_t back_links_left = 0;
  int kills_leaving_back_links = 0;
  for (int k = 0; k < kills; ++k) {
    StationPlan plan;
    plan.directory = directory();
    plan.scratch = scratch();
    plan.station = 100 + k;
    plan.user = &users[static_cast<std::size_t>(k) % users.size()];
    plan.seed = static_cast<unsigned>(random());
    plan.operations = 100000;
    const pid_t victim = StartStation(plan);
    ASSERT_GT(victim, 0);
    ::usleep(static_cast<useconds_t>(2000 + random() % 30000));
    ::kill(victim, SIGKILL);
    if (WaitFor(victim) == 128 + SIGKILL) ++killed_inside;

    // The next station works on what the killed one left.
    StationPlan next = plan;
    next.station = 1000 + k;
    next.user = &users[static_cast<std::size_t>(k + 1) % users.size()];
    next.operations = 5;
    ASSERT_EQ(WaitFor(StartStation(next)), 0) << "after kill " << k;

    const PostOfficeCheck check = Check();
    // A link taken out of its chain changes two records, its predecessor's
    // next link and its successor's back link, usually on two pages: a
    // station that dies between their writes leaves a back link that does
    // not name the predecessor. No order of the two writes avoids that;
    // only a journal would. Those are counted; any other fault fails.
    std::size_t back_links = 0;
    for (const std::string& fault : check.faults) {
      if (fault.find(": back link ") != std::string::npos) ++back_links;
    }
    ASSERT_EQ(back_links, check.faults.size()) << "after kill " << k << ":\n" << check.Report();
    if (back_links > back_links_left) ++kills_leaving_back_links;
    back_links_left = back_links;
    leaks = check.leaks.size();
    if (check.counters.size() > counters) ++kills_leaving_counters;
    counters = check.counters.size();
  }
  std::printf("%d stations killed (%d while working): no other fault; at the end %zu leaks, %zu counters behind, "
              "%zu back links astray; %d kills left a counter behind, %d a back link astray\n",
              kills, killed_inside, leaks, counters, back_links_left, kills_leaving_counters,
              kills_leaving_back_links);
}

}  // namespace
}  // namespace po::test
