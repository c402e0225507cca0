#pragma once
// A post office for tests of the directory and the log-in: a temporary
// directory, an environment with a pinned clock, the blank post office of
// PostOfficeBuilder and a DirectoryWriter to fill it. Tests add entries
// and a policy to `writer`, call Build, and work on the files through the
// flat calls or a Session of their own.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/date_time.h"
#include "platform/fault_env.h"
#include "tests/support/directory_writer.h"
#include "tests/support/page_image.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po::test {

// The pinned day of every such post office: 14 March 2005, 10:30.
LocalTime PinnedNow();
// The pinned day shifted by `days` (negative: in the past), as stored.
DateStamp DaysFromToday(int days);

class DirectoryFixture {
 public:
  explicit DirectoryFixture(PostOfficeSetup setup = {});
  // Forgets the root key that Build installed.
  ~DirectoryFixture();
  DirectoryFixture(const DirectoryFixture&) = delete;
  DirectoryFixture& operator=(const DirectoryFixture&) = delete;

  // Writes the blank post office, then the directory.
  void Build();
  // The post office directory as a program names it.
  const std::string& directory() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Changes dirvault's image after Build (to damage it).
  void EditDirvault(const std::function<void(PageImage&)>& edit);
  // The user record fields of a mailbox file after Build.
  std::uint16_t FailedLogins(std::int32_t number);
  bool LockedOut(std::int32_t number);
  DateStamp PasswordChanged(std::int32_t number);

  FaultEnv& env() { return env_; }
  PostOfficeBuilder& builder() { return builder_; }
  DirectoryWriter& writer() { return writer_; }

 private:
  // The mailbox file's user record (128 bytes), read from the file.
  std::array<std::uint8_t, 128> UserRecordBytes(std::int32_t number);

  TempDir dir_;
  FaultEnv env_;
  ScopedEnv scoped_env_;
  PostOfficeBuilder builder_;
  DirectoryWriter writer_;
};

}  // namespace po::test
