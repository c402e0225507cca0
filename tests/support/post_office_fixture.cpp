/*
 * Wraps the POSIX environment in a fault environment, pins its clock and hands out sessions on one
 * temporary directory. Build has to run before OpenedSession, which opens the office that Build
 * wrote.
 */
#include "tests/support/post_office_fixture.h"

#include <filesystem>

#include "engine/base/engine_profile.h"
#include "engine/files/root_key.h"

namespace po::test {

PostOfficeTest::PostOfficeTest() : faults_(PosixEnv()), scoped_env_(&faults_) {
  LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 9;
  t.hour = 14;
  t.minute = 5;
  faults_.PinClock(t);
  SetEngineProfile(EngineProfile::kTools);
}

// Both settings outlive this object: the next test must not find this one's root key, nor a
// profile that the test body switched to.
PostOfficeTest::~PostOfficeTest() {
  ClearRootKey();
  SetEngineProfile(EngineProfile::kTools);
}

void PostOfficeTest::Build(PostOfficeSetup setup) {
  builder_ = std::make_unique<PostOfficeBuilder>(dir_.path(), std::move(setup));
  builder_->Build();
}

std::unique_ptr<Session> PostOfficeTest::NewSession(std::uint16_t client_version) {
  return std::make_unique<Session>(dir_.path(), "", client_version, 0);
}

std::unique_ptr<Session> PostOfficeTest::OpenedSession(std::uint16_t client_version) {
  auto session = NewSession(client_version);
  EngineError opened = session->OpenPostOffice();
  EXPECT_EQ(opened, err::kOk);
  return session;
}

std::string PostOfficeTest::ErrorLog() const {
  if (!std::filesystem::exists(dir_.File("nfterror.log"))) return "";
  return dir_.ReadFile("nfterror.log");
}

}  // namespace po::test
