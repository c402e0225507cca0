// Two administrator stations changing one post office at the same time:
// each adds an entry, makes it a participant of a shared public list,
// deletes it and logs out, round after round. The clean-up at each log-out
// removes the participants of deleted entries, the other station's among
// them, while that station may be removing the same ones.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/directory_name.h"
#include "engine/files/user_pt.h"
#include "engine/flat/flat_api.h"
#include "platform/env.h"
#include "tests/support/async_child.h"
#include "tests/support/fork_child.h"
#include "tests/support/forwarding_env.h"
#include "tests/support/list_builder.h"
#include "tests/support/upkeep_fixture.h"

namespace po::test {
namespace {

constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);
constexpr int kRounds = 1000;

// The engine's retry waits of a tenth of a second, made a millisecond: the
// other station's lock is waited for, as on a network, only faster.
class ShortWaitEnv : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  void WaitTenths(int n) override { std::this_thread::sleep_for(std::chrono::milliseconds(n)); }
};

// What a station's round did not get through: 0 when all went well, else
// a number naming the step (a fatal engine error gives its code).
// Before each log-out the station waits at `link` until the other one is
// ready to log out too, so that their clean-ups run at the same time.
int StationRounds(const std::string& directory, const std::string& office, const std::string& password,
                  char station, ChildLink& link) {
  ShortWaitEnv env(PosixEnv());
  ScopedEnv scoped(&env);
  for (int round = 0; round < kRounds; ++round) {
    Session* session = CreateSession(directory.c_str());
    if (LoginSession(session, office.c_str(), password.c_str()) != err::kOk) return 1;
    EngineObject* dir = OpenObject(session, nullptr, object_type::kDirectory);
    EngineObject* lists = OpenObject(session, nullptr, object_type::kPublicLists);
    const std::string name = std::string("Visitor") + station + ", Round" + std::to_string(round);
    int failed = 0;
    if (CreateDirectoryEntry(dir, name.c_str(), 'R', "", "HUB", "") != err::kOk) failed = 2;
    if (!failed && FindEntry(lists, kName, "Staff", find_mode::kExact) == 0) failed = 3;
    if (!failed) {
      EngineObject* members = OpenObject(session, lists, object_type::kParticipants);
      if (FindEntry(dir, kName, name.c_str(), find_mode::kExact) == 0 ||
          AddFromObject(members, dir, 0, nullptr) != err::kOk) {
        failed = 4;
      }
      CloseObject(members);
    }
    if (!failed && (FindEntry(dir, kName, name.c_str(), find_mode::kExact) == 0 || DeleteEntry(dir) != err::kOk)) {
      failed = 5;
    }
    CloseObject(lists);
    CloseObject(dir);
    link.Signal();
    if (!link.Await()) failed = 6;
    LogoutSession(session);  // the clean-up of the deleted entry
    DeleteSession(session);
    if (failed) return failed;
  }
  return 0;
}

class StationsTest : public UpkeepTest {};

TEST_F(StationsTest, TwoAdministratorsAddingDeletingAndLoggingOutBothFinish) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddPostOffice("HUB");
  Close();
  const std::string office = builder_->setup().name;
  const std::string password = builder_->setup().password;
  ASSERT_EQ(ListBuilder(dir_.path(), office, password).AddPublicList("Staff", {"Smith, John"}), err::kOk);

  auto station = [&](char tag) {
    return [this, office, password, tag](ChildLink& link) {
      try {
        return StationRounds(dir_.path(), office, password, tag, link);
      } catch (const FatalEngineError& fatal) {
        return 100 - fatal.code();  // -27 gives 127
      }
    };
  };
  AsyncChild first(station('A'));
  AsyncChild second(station('B'));
  // Both log out together, round after round, until one of them stops.
  for (int round = 0; round < kRounds; ++round) {
    const bool first_ready = first.Await();
    const bool second_ready = second.Await();
    if (!first_ready || !second_ready) break;
    first.Signal();
    second.Signal();
  }
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);

  const DirectoryAudit audit = Audit();
  EXPECT_EQ(audit.problems, std::vector<std::string>{});
  EXPECT_EQ(audit.Names(), (std::vector<std::string>{"HUB", "Smith, John"}));
  // The list holds its one lasting participant and nothing of the rounds.
  Session* session = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(session, office.c_str(), password.c_str()), err::kOk);
  EngineObject* lists = OpenObject(session, nullptr, object_type::kPublicLists);
  ASSERT_NE(FindEntry(lists, kName, "Staff", find_mode::kExact), 0u);
  EngineObject* members = OpenObject(session, lists, object_type::kParticipants);
  std::vector<std::string> names;
  for (std::uint32_t id = FirstEntry(members); id != 0; id = NextEntry(members)) {
    char text[128] = {};
    GetAttribute(members, kName, text, sizeof text);
    names.push_back(text);
  }
  EXPECT_EQ(names, std::vector<std::string>{"Smith, John"});
  CloseObject(members);
  CloseObject(lists);
  LogoutSession(session);
  DeleteSession(session);
}

// Another station adds and deletes entries just where this one's next names
// go, after this station last read the chain. The place this station
// guesses from the pages it keeps is then out of date; the update finds
// that on the pages it reads under its lock and walks the chain instead,
// so every addition still lands in name order.
TEST_F(StationsTest, AnAdditionWhereAnotherStationChangedTheChainStillLandsInNameOrder) {
  Open();
  admin().AddLocalUser("Baker, Ann", "").AddLocalUser("Dole, Dan", "").AddLocalUser("Fox, Fay", "");
  auto other_station = [this] {
    PostOfficeAdmin other(*builder_);
    other.AddLocalUser("Cole, Cy", "");
    if (FindEntry(other.directory(), kDirName, "Fox, Fay", find_mode::kExact) == 0) return 1;
    if (DeleteEntry(other.directory()) != err::kOk) return 2;
    other.Finish();
    return 0;
  };

  // This station's kept pages still show Baker, Dole, Fox: its guess for
  // "Crane" is after Baker, which no longer holds under the lock.
  PageTable& dirvault = *session()->post_office_table();
  upkeep::DirectoryChain chain(dirvault);
  const StoredName crane(NormalizeNameInput("Crane, Cal"));
  const std::optional<DBP> before = [&] {
    GuessScope guess(dirvault);
    return chain.GuessInsertionPosition(crane, 0);
  }();
  ASSERT_TRUE(before.has_value());
  const ChildResult changed = RunInChild(other_station);
  ASSERT_TRUE(changed.exited);
  ASSERT_EQ(changed.status, 0);
  {
    GuessScope guess(dirvault);
    EXPECT_EQ(chain.GuessInsertionPosition(crane, 0), before) << "the guess reads the pages as kept";
  }
  {
    UpdateScope update(dirvault);
    EXPECT_FALSE(chain.IsInsertionPosition(*before, crane));
    EXPECT_NE(chain.InsertionPosition(crane, 0), *before);
  }

  admin().AddLocalUser("Crane, Cal", "").AddLocalUser("Fry, Flo", "").AddLocalUser("Able, Al", "");
  const DirectoryAudit audit = Audit();
  EXPECT_EQ(audit.problems, std::vector<std::string>{});
  EXPECT_EQ(audit.Names(), (std::vector<std::string>{"Able, Al", "Baker, Ann", "Cole, Cy", "Crane, Cal",
                                                     "Dole, Dan", "Fry, Flo"}));
}

}  // namespace
}  // namespace po::test
