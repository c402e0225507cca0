#pragma once
// The fixture of the tools' end-to-end tests: a fresh directory holding a
// post office (built on demand) and its root key file, and a way to run a
// tool on it and compare what it wrote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sample_post_office.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace po::test {

// The banners the tools print first.
inline constexpr const char* kShowBookBanner = "\nSHOWBOOK   1.0\n\n";
inline constexpr const char* kShowMineBanner = "\nSHOWMINE  1.0\n\n";
inline constexpr const char* kShowShrdBanner = "\nSHOWSHRD  1.0\n\n";
inline constexpr const char* kRosterBanner = "\nROSTER  1.0\n\n";
inline constexpr const char* kShowTrayBanner = "\nSHOWTRAY  1.0\n\n";
inline constexpr const char* kShowBrdBanner = "\nSHOWBRD  1.0\n\n";
inline constexpr const char* kBrdSeenBanner = "\nBRDSEEN  1.0\n\n";

// The usage text of `tool`: the lines every tool shares around its own
// option lines, and the empty line some tools end it with.
std::string Usage(const std::string& tool, const std::string& own_lines, bool empty_line_at_end);

class ToolTest : public ::testing::Test {
 protected:
  ToolTest();

  // Builds `plan` as the post office, afresh; false (with the reason in `missing_`)
  // when this build of the engine cannot make it yet.
  bool Build(const SamplePostOfficeSetup& plan = DemoPostOffice());

  // False (with the reason in `missing_`) when the engine does not yet
  // answer a log-in on a directory without a post office with -15.
  bool EngineTellsAMissingDirectory();

  // The post office's host directory, and the same as the D option gives
  // it.
  const std::string& office() const { return office_; }
  std::string DirectoryOption() const { return "/D" + office_; }
  // The post office reached as drive X (DOSDRIVE_X names the directory
  // above it), for plain words, which cannot begin with '/'.
  static constexpr const char* kDriveDirectory = "X:\\PO";

  ToolOutput Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                 std::vector<std::string> env = {}) const;
  ToolCall Call(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "") const;

  TempDir temp_;
  std::string office_;
  std::string root_key_file_;
  std::string missing_;
};

// Skips the test when the post office cannot be built yet.
#define PO_BUILD_OR_SKIP(...)                                               \
  do {                                                                      \
    if (!Build(__VA_ARGS__)) GTEST_SKIP() << "waits for the engine: " << missing_; \
  } while (0)

#define PO_NEED_SESSIONS_OR_SKIP()                                              \
  do {                                                                         \
    if (!EngineTellsAMissingDirectory()) GTEST_SKIP() << "waits for the engine: " << missing_; \
  } while (0)

// Compares the whole of what a tool wrote and its exit code.
#define PO_EXPECT_OUTPUT(output, expected_out, expected_err, expected_code) \
  do {                                                                      \
    const ::po::test::ToolOutput& got_ = (output);                          \
    EXPECT_EQ(got_.out, expected_out);                                      \
    EXPECT_EQ(got_.err, expected_err);                                      \
    EXPECT_EQ(got_.exit_code, expected_code);                               \
  } while (0)

}  // namespace po::test
