/*
 * Checks how the program gets its root key at the start, and how it refuses to go on without a
 * usable one. Each case runs in a child process, because a bad setting ends the process and the
 * environment must not change for other tests. The child reports through its exit status and, for
 * the loading tests, through its caught error output.
 */
#include "engine/files/root_key.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include "engine/base/engine_error.h"
#include "tests/support/fork_child.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

struct Outcome {
  test::ChildResult result;
  std::string error_output;
};

// Runs LoadRootKeyOrExit in a child with TWROOTKEY set to `value` (unset
// when null) and its standard error caught.
Outcome StartWithSetting(const test::TempDir& dir, const char* value) {
  const std::string caught = dir.File("stderr");
  Outcome outcome;
  outcome.result = test::RunInChild([&] {
    const int fd = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 is replaced in the child only, so the test program keeps its own error output.
    dup2(fd, 2);
    if (value != nullptr) {
      setenv(kRootKeyVariable, value, 1);
    } else {
      unsetenv(kRootKeyVariable);
    }
    LoadRootKeyOrExit();
    // Status 3 means that a key was loaded but is of the wrong kind, which keeps it apart from the
    // 1 of a refused setting.
    return RootKeySource().kind() == 2 ? 0 : 3;
  });
  outcome.error_output = dir.ReadFile("stderr");
  return outcome;
}

class RootKeyTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(RootKeyTest, GoodKeyFileIsLoadedAndInstalled) {
  test::WriteKeyRecordFile(dir_.File("root.key"), test::TestKeyRecord(2, 4));
  const Outcome outcome = StartWithSetting(dir_, dir_.File("root.key").c_str());
  EXPECT_TRUE(outcome.result.exited);
  EXPECT_EQ(outcome.result.status, 0);
  EXPECT_EQ(outcome.error_output, "");
}

TEST_F(RootKeyTest, BadSettingsEndTheProgramWithOneNamingTheVariable) {
  std::string record(66, '\0');
  // A well-formed record to start from: 66 bytes, kind 0 and length 64. Each bad file below
  // differs from it in one respect only, so a refusal can be traced to that.
  record[1] = 64;
  dir_.WriteFile("short.key", record.substr(0, 65));
  dir_.WriteFile("long.key", record + "x");
  std::string bad_kind = record;
  bad_kind[0] = 3;
  dir_.WriteFile("kind.key", bad_kind);
  std::string bad_length = record;
  bad_length[1] = 32;
  dir_.WriteFile("length.key", bad_length);
  // The paths are kept in named strings because the table below stores only pointers into them.
  const std::string missing = dir_.File("missing.key");
  const std::string short_key = dir_.File("short.key");
  const std::string long_key = dir_.File("long.key");
  const std::string kind_key = dir_.File("kind.key");
  const std::string length_key = dir_.File("length.key");
  const struct {
    const char* value;
    const char* says;
  } cases[] = {
      {nullptr, "is not set"},
      {"", "is not set"},
      {missing.c_str(), "cannot be read"},
      {dir_.path().c_str(), "cannot be read"},
      {short_key.c_str(), "not a 66-byte key record"},
      {long_key.c_str(), "not a 66-byte key record"},
      {kind_key.c_str(), "not a 66-byte key record"},
      {length_key.c_str(), "not a 66-byte key record"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = StartWithSetting(dir_, c.value);
    const std::string label = c.value == nullptr ? "(unset)" : c.value;
    EXPECT_TRUE(outcome.result.exited) << label;
    EXPECT_EQ(outcome.result.status, 1) << label;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the variable's name.
    EXPECT_EQ(outcome.error_output.rfind("TWROOTKEY", 0), 0u) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find(c.says), std::string::npos) << outcome.error_output;
    EXPECT_EQ(outcome.error_output.back(), '\n');
  }
}

TEST_F(RootKeyTest, EngineWithoutARootKeyRefusesToOpenRatherThanGoPlain) {
  const test::ChildResult result = test::RunInChild([] {
    unsetenv(kRootKeyVariable);
    // The child inherits the parent's memory, so a key left by an earlier test has to be removed
    // first.
    ClearRootKey();
    try {
      RootKeySource();
    } catch (const FatalEngineError& e) {
      // Status 0 is the expected error, 2 another engine error and 3 no error at all.
      return e.code() == err::kCantOpenDatabase ? 0 : 2;
    }
    return 3;
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace po
