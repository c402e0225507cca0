/*
 * Drives a post office through one admin log-in that Open makes and Reopen renews. The entry
 * helpers first make the named entry current on the admin's directory cursor, then read or change
 * it there, so each call moves the cursor that dir() returns. The file helpers look at the host
 * directory instead.
 */
#include "tests/support/upkeep_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/flat/flat_api.h"

namespace po::test {

void UpkeepTest::Open(PostOfficeSetup setup, AdminSetup admin, const std::function<void()>& before_login) {
  Build(std::move(setup));
  if (before_login) before_login();
  admin_setup_ = admin;
  // The log-in comes last, so that it meets whatever `before_login` wrote.
  admin_ = std::make_unique<PostOfficeAdmin>(*builder_, admin);
}

void UpkeepTest::Reopen() {
  // Closing first matters: make_unique would otherwise log in anew while the old log-in was still
  // open, as the old object goes only with the assignment.
  Close();
  // The records written before the first log-in are there already.
  AdminSetup again;
  // Only the bucket count is carried over; the other settings take their defaults.
  again.name_buckets = admin_setup_.name_buckets;
  admin_ = std::make_unique<PostOfficeAdmin>(*builder_, again);
}

void UpkeepTest::Close() {
  if (admin_) admin_->Finish();
}

bool UpkeepTest::Select(const std::string& name) {
  return FindEntry(dir(), kDirName, name.c_str(), find_mode::kExact) != 0;
}

EngineError UpkeepTest::SetText(const std::string& name, AttributeCode code, const std::string& text) {
  if (!Select(name)) ADD_FAILURE() << "no entry " << name;
  return SetAttribute(dir(), code, text.c_str());
}

EngineError UpkeepTest::SetKind(const std::string& name, char letter) {
  if (!Select(name)) ADD_FAILURE() << "no entry " << name;
  // Going through an unsigned byte leaves the high byte zero: 'R' becomes 0x0052, and a letter
  // above 127 is not sign-extended.
  const std::uint16_t word = static_cast<std::uint8_t>(letter);
  return SetAttribute(dir(), kDirFlags, &word);
}

EngineError UpkeepTest::Delete(const std::string& name) {
  if (!Select(name)) ADD_FAILURE() << "no entry " << name;
  return DeleteEntry(dir());
}

std::string UpkeepTest::Text(const std::string& name, AttributeCode code) {
  if (!Select(name)) return "<no entry " + name + ">";
  char buffer[600] = {};
  if (GetAttribute(dir(), code, buffer, sizeof buffer) != err::kOk) return "<no value>";
  return buffer;
}

std::uint32_t UpkeepTest::Number(const std::string& name, AttributeCode code) {
  if (!Select(name)) {
    ADD_FAILURE() << "no entry " << name;
    return 0;
  }
  // The kind held in the code decides how wide the buffer is: kDirNumber is read into 32 bits,
  // kDirFlags into 16 and then widened.
  if (AttributeKind(code) == kAttrLong) {
    std::uint32_t value = 0;
    GetAttribute(dir(), code, &value, sizeof value);
    return value;
  }
  std::uint16_t value = 0;
  GetAttribute(dir(), code, &value, sizeof value);
  return value;
}

std::string UpkeepTest::FileBytes(const std::string& name) const {
  std::ifstream in(dir_.File(name), std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool UpkeepTest::Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }

std::string UpkeepTest::MailboxFile(std::int32_t number) const {
  char name[16];
  // User 7 gives "usr00007". Even the longest 32-bit number, with its sign, fits the 16 bytes.
  std::snprintf(name, sizeof name, "usr%05d", number);
  return dir_.File(name);
}

}  // namespace po::test
