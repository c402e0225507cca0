// Many stations at once on one post office: forked processes, each a user
// logged in at its own station (two share a user when there are more
// stations than users) sending to users and the board, saving drafts,
// reading, marking read, moving, copying, appending to archive files and
// deleting, and one administrator station adding, renaming and deleting
// users, all with random timing. Half the user stations append to one
// shared archive file (its write lock keeps their records apart), the
// others to one of their own. Afterwards the checker finds the post office
// whole, and every message a station sent is found in each recipient's
// containers as often as the ledgers say (delivered, plus copies, minus
// deletions), on the board as often as it was posted there, in the
// author's "Drafts" once for every draft saved and in each archive file
// once for every append; each archive file ends at its last whole record
// and every record reads; and the directory holds the administrator's
// users under their last names, and no other, each logging in with its
// password.
//
// PO_STRESS_STATIONS and PO_STRESS_OPERATIONS set the size (CI: 8 x 30;
// tests/reliability/long_run runs 16 x 1,000); the figures are printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "engine/flat/flat_api.h"
#include "tests/reliability/archive_check.h"
#include "tests/reliability/reliability_office.h"
#include "tests/reliability/station.h"
#include "tests/support/async_child.h"
#include "tests/support/directory_audit.h"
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
      for (const HeldMessage& message : FolderMessages(session, kDrafts)) ++held.drafts[{user.number, message.subject}];
      if (user.number == 1) {
        for (const HeldMessage& message : BoardMessages(session, kNewsBoard)) {
          if (StationSubjectText(message.subject)) ++held.board[message.subject];
        }
      }
      LogoutSession(session);
      DeleteSession(session);
    }
    for (const std::string& name : AuditDirectory(directory(), root_source()).Names()) {
      if (AdministratorsName(name)) ++held.entries[name];
    }
    return held;
  }

  // The archive file of `key`: 0 the shared one.
  std::string ArchivePath(int key) const { return scratch() + "/archive-" + std::to_string(key); }

  // What each archive holds, failing those that are not whole.
  void ReadArchives(const std::set<int>& keys, Expected* held, std::size_t* records) {
    Session* session = CreateSession(directory().c_str());
    ASSERT_EQ(LoginSession(session, "Okafor, Chidi", "baobab"), err::kOk);
    for (const int key : keys) {
      const ArchiveContents contents = ReadArchiveContents(session, ArchivePath(key));
      EXPECT_TRUE(contents.Whole()) << "archive " << key << ": " << contents.Report();
      for (const std::string& subject : contents.subjects) ++held->archived[{key, subject}];
      *records += contents.records;
    }
    LogoutSession(session);
    DeleteSession(session);
  }

  // Made empty before the stations start, so that none of them finds it
  // missing while another makes it.
  void MakeSharedArchive() {
    Session* session = CreateSession(directory().c_str());
    ASSERT_EQ(LoginSession(session, "Okafor, Chidi", "baobab"), err::kOk);
    EXPECT_NE(Object(OpenObject(session, nullptr, object_type::kArchive, ArchivePath(0).c_str())), nullptr);
    LogoutSession(session);
    DeleteSession(session);
  }

  static bool AdministratorsName(const std::string& name) {
    return name.rfind("Temp", 0) == 0 || name.rfind("Renamed", 0) == 0;
  }
};

std::string Name(const std::string& subject) { return subject; }
std::string Name(const Expected::Key& key) { return key.second + " of " + std::to_string(key.first); }

const std::string& Subject(const std::string& subject) { return subject; }
const std::string& Subject(const std::pair<std::int32_t, std::string>& key) { return key.second; }

// Only the stations' own messages (`all` false): the office's first
// messages are not in the ledgers.
template <typename Map>
void ExpectSame(const Map& expected, const Map& held, bool all = false) {
  for (const auto& [key, count] : expected) {
    if (!all && !StationSubjectText(Subject(key))) continue;
    const auto found = held.find(key);
    EXPECT_EQ(found == held.end() ? 0 : found->second, count) << Name(key);
  }
  for (const auto& [key, count] : held) {
    if (expected.count(key) == 0) ADD_FAILURE() << Name(key) << ": " << count << " held, none sent";
  }
}

TEST_F(ManyStationsTest, StationsAtOnceLoseNothing) {
  BuildOffice();
  MakeSharedArchive();
  const int stations = Setting("PO_STRESS_STATIONS", 8);
  const int operations = Setting("PO_STRESS_OPERATIONS", 30);
  const std::vector<OfficeUser>& users = OfficeUsers();
  std::vector<std::string> ledgers;
  std::vector<std::unique_ptr<AsyncChild>> children;
  std::set<int> archives;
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
    if (plan.user != nullptr) {
      plan.archive_key = s % 2 == 1 ? 0 : s;
      plan.archive = ArchivePath(plan.archive_key);
      archives.insert(plan.archive_key);
    }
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
  Expected expected = ReadLedgers(ledgers);
  Expected held = Held();
  std::size_t archived = 0;
  ReadArchives(archives, &held, &archived);
  ExpectSame(expected.links, held.links);
  ExpectSame(expected.board, held.board);
  ExpectSame(expected.drafts, held.drafts, true);
  ExpectSame(expected.archived, held.archived, true);
  std::erase_if(expected.entries, [](const auto& entry) { return entry.second == 0; });
  ExpectSame(expected.entries, held.entries, true);
  for (const auto& [name, count] : held.entries) EXPECT_TRUE(LogsIn(name, "pw")) << name;
  for (const std::string& ledger : ledgers) std::remove(ledger.c_str());
  std::size_t drafts = 0;
  for (const auto& [key, count] : held.drafts) drafts += static_cast<std::size_t>(count);
  std::printf("%d stations x %d operations in %.1f s: %zu records, %zu links, %zu board entries, %zu drafts, "
              "%zu records in %zu archive files, %zu of the administrator's users held\n",
              stations, operations, seconds, check.records, check.links, check.board_entries, drafts, archived,
              archives.size(), held.entries.size());
}

}  // namespace
}  // namespace po::test
