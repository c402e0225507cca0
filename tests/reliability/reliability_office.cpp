/*
 * Builds a post office from one plan, ReliabilityOfficePlan, and lets tests copy, restore and
 * damage its files. OfficeUsers and the plan both derive the desk users from DeskName and kDesks,
 * so the list of users and the built office must change together. BuildOffice has to run before
 * the checker or either edit method, because it sets the root cipher they read the files with.
 */
#include "tests/reliability/reliability_office.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/files/crypt.h"
#include "tests/support/page_image.h"

namespace po::test {

namespace {

// The demonstration office has six local users among its twelve entries;
// the desks added behind them give every station a user of its own.
constexpr int kDemoEntries = 12;
constexpr int kDesks = 10;

std::string DeskName(int n) { return "Desk, " + std::to_string(n); }

}  // namespace

// atoi gives 0 for text that is not a number, so an unset, empty, non-numeric, zero or negative
// setting ends in the fallback.
int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const std::vector<OfficeUser>& OfficeUsers() {
  static const std::vector<OfficeUser> users = [] {
    std::vector<OfficeUser> all = {
        {"Okafor, Chidi", "baobab", 1},  {"Smith, Mary Ann", "tulip", 2},  {"Brown, Robert", "oak", 3},
        {"Garcia, Elena", "maple", 4},   {"Nakamura, Hiroshi", "sakura", 5}, {"Kowalski, Jan", "birch", 6},
    };
    // Desk n is number 12 + n, so "Desk, 1" is user 13. This holds only while the plan appends the
    // desks in the same order, straight after the demonstration entries.
    for (int n = 1; n <= kDesks; ++n) all.push_back({DeskName(n), "pw", kDemoEntries + n});
    return all;
  }();
  return users;
}

SamplePostOfficeSetup ReliabilityOfficePlan() {
  SamplePostOfficeSetup plan = DemoPostOffice();
  for (int n = 1; n <= kDesks; ++n) plan.entries.push_back({DeskName(n), 'L', "", "", "pw"});
  plan.boards.push_back({kNewsBoard, {}});
  SampleMessage notice{"Smith, Mary Ann", {}};
  notice.message.subject = "Budget";
  notice.message.items = {{1, "Figures", "Totals for the quarter."}};
  notice.message.recipients = {{"Okafor, Chidi", 8}, {"Brown, Robert", 0x800}, {kNewsBoard, 512}};
  // Taken before either push below, so the size equals the index the notice is about to get in
  // plan.messages. A message pushed between here and the notice would make the forward refer to
  // the wrong one.
  SampleMessage forward{"Okafor, Chidi", {}, static_cast<int>(plan.messages.size())};
  forward.message.subject = "Fwd: Budget";
  forward.message.recipients = {{"Smith, Mary Ann", 8}, {kNewsBoard, 512}};
  plan.messages.push_back(notice);
  plan.messages.push_back(forward);
  return plan;
}

void ReliabilityTest::BuildOffice() {
  const SamplePostOfficeSetup plan = ReliabilityOfficePlan();
  ASSERT_EQ(BuildSamplePostOffice(directory(), plan), "");
  root_source_ = FileCipher::FromKeyRecord(plan.office.root_key);
}

bool ReliabilityTest::LogsIn(const std::string& name, const std::string& password) const {
  Session* session = CreateSession(directory().c_str());
  const bool in = LoginSession(session, name.c_str(), password.c_str()) == err::kOk;
  LogoutSession(session);
  DeleteSession(session);
  return in;
}

std::map<std::string, std::string> ReliabilityTest::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& file : std::filesystem::directory_iterator(directory())) {
    const std::string name = file.path().filename().string();
    files[name] = dir_.ReadFile(name);
  }
  return files;
}

void ReliabilityTest::Restore(const std::map<std::string, std::string>& files) const {
  for (const auto& file : std::filesystem::directory_iterator(directory())) {
    // Files created since the snapshot go first; the saved ones are then written back whole, which
    // also brings back files deleted meanwhile.
    if (files.count(file.path().filename().string()) == 0) std::filesystem::remove_all(file.path());
  }
  for (const auto& [name, bytes] : files) dir_.WriteFile(name, bytes);
}

void ReliabilityTest::EditDirvault(const std::function<void(PageImage&)>& edit) const {
  EditPagedFile(dir_.File("dirvault"), &root_source_, 6, edit);
}

void ReliabilityTest::EditMailbox(std::int32_t number, const std::function<void(PageImage&)>& edit) const {
  // A mailbox is read with the cipher that the opened dirvault holds, not with the root cipher, so
  // dirvault must stay in scope until the edit is done. User 7's file is "usr00007".
  Crypt dirvault(nullptr, dir_.File("dirvault"), &root_source_);
  if (!dirvault.Open(kOpenReadOnly)) throw std::runtime_error("cannot open dirvault");
  char name[16];
  std::snprintf(name, sizeof name, "usr%05d", number);
  EditPagedFile(dir_.File(name), &dirvault.cipher(), 6, edit);
}

}  // namespace po::test
