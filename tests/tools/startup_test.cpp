// The start-up every tool shares, up to the log-in: banner, usage text,
// parser errors and the root key setting.

#include <filesystem>
#include <string>
#include <utility>

#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

const std::string kShowBookUsage = Usage("SHOWBOOK",
                                         "  /L                 -  Displays only local users.\n"
                                         "  /R                 -  Displays only remote users \"R\".\n"
                                         "  /P                 -  Dipslays only post offices \"P\".\n"
                                         "  /S                 -  Displays only remote stand alone users \"r\".\n"
                                         "  /H                 -  Displays only remote post offices accessed through\n"
                                         "                        another remote post office used as a hub \"p\".\n"
                                         "  /A                 -  Displays only aliases \"A\".\n",
                                         true);
const std::string kListLines =
    "  /ROSTER/title       -  Display the participants for this mailing list.\n"
    "  /BRIEF             -  Display only the mailing list title.\n";

struct UsageCase {
  const char* program;
  const char* banner;
  std::string usage;
};

class StartupTest : public ToolTest {};

TEST_F(StartupTest, QuestionMarkPrintsTheUsageTextAndEndsWithZero) {
  const UsageCase cases[] = {
      {"showbook", kShowBookBanner, kShowBookUsage},
      {"showmine", kShowMineBanner, Usage("SHOWMINE", kListLines, false)},
      {"showshrd", kShowShrdBanner, Usage("SHOWSHRD", kListLines, false)},
      {"roster", kRosterBanner, Usage("ROSTER", "", false)},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.program);
    PO_EXPECT_OUTPUT(Run(c.program, {"-?"}), c.banner + c.usage, "", 0);
    // Before any other option is looked at, and without a root key.
    ToolCall call = Call(c.program, {"/Nsomeone", "/?", "/Pword"});
    call.root_key_file.clear();
    PO_EXPECT_OUTPUT(RunToolProcess(call), c.banner + c.usage, "", 0);
  }
}

TEST_F(StartupTest, ParserErrorsEndWithOne) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
    bool usage;
  };
  const Case cases[] = {
      {{"Brown", "/Poak"}, "invalid mixed format\n", false},
      {{"/Q"}, "invalid command\n", false},
      {{"/"}, "invalid command\n", false},
      {{"/NBrown", "/X", "/Poak"}, "invalid command\n", false},
      // With "?" among the options the usage text follows the message.
      {{"/?", "/Q"}, "invalid command\n", true},
      // A longer word is not the option BRIEF.
      {{"/NBrown", "/BRIEFLY"}, "invalid command\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    PO_EXPECT_OUTPUT(Run("showbook", c.args), std::string(kShowBookBanner) + (c.usage ? kShowBookUsage : ""), c.err,
                     1);
  }
  PO_EXPECT_OUTPUT(Run("roster", {"Brown", "-Poak"}), kRosterBanner, "invalid mixed format\n", 1);
}

TEST_F(StartupTest, AMissingRootKeySettingIsReportedBeforeTheLogIn) {
  ToolCall call = Call("showbook", {"/NBrown", "/Poak", DirectoryOption()});
  call.root_key_file.clear();
  PO_EXPECT_OUTPUT(RunToolProcess(call), kShowBookBanner,
                   "TWROOTKEY is not set: it must name the file that holds the root key record\n", 1);
}

TEST_F(StartupTest, AFatalEngineErrorEndsWithItsTextAndItsCode) {
  PO_BUILD_OR_SKIP();
  // dirvault cut short inside its header page: the tools' engine gives up
  // on a short read inside the file with -19.
  std::filesystem::resize_file(std::filesystem::path(office()) / "dirvault", 400);
  const std::pair<const char*, const char*> tools[] = {
      {"showbook", kShowBookBanner}, {"showmine", kShowMineBanner}, {"showshrd", kShowShrdBanner}, {"roster", kRosterBanner}};
  for (const auto& [program, banner] : tools) {
    SCOPED_TRACE(program);
    PO_EXPECT_OUTPUT(Run(program, {"/NGarcia, Elena", "/Pmaple", DirectoryOption()}), banner,
                     "fatal error: can't access database\n", 256 - 19);
  }
}

TEST_F(StartupTest, AnUnknownCodePageIsSaid) {
  PO_EXPECT_OUTPUT(Run("showbook", {"/?"}, "", {"DOSCODEPAGE=1252"}), kShowBookBanner + kShowBookUsage,
                   "DOSCODEPAGE=1252 is not a code page these programs know (437 or 850): code page 437 is used\n", 0);
  for (const char* known : {"DOSCODEPAGE=437", "DOSCODEPAGE=850", "DOSCODEPAGE="})
    PO_EXPECT_OUTPUT(Run("showbook", {"/?"}, "", {known}), kShowBookBanner + kShowBookUsage, "", 0);
}

TEST_F(StartupTest, OutputComesBeforeTheErrorAfterIt) {
  ToolCall call = Call("showbook", {"/NBrown", "/Poak", DirectoryOption()});
  call.root_key_file.clear();
  call.output_to = OutputTo::kErrorFile;
  PO_EXPECT_OUTPUT(RunToolProcess(call), "",
                   std::string(kShowBookBanner) +
                       "TWROOTKEY is not set: it must name the file that holds the root key record\n",
                   1);
}

// A report that could not be written is no success, and a closed standard
// output never lets the report into a file the tool opens.
TEST_F(StartupTest, AReportThatCouldNotBeWrittenEndsWithOne) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  const std::vector<std::string> args = {"/NGarcia, Elena", "/Pmaple", DirectoryOption()};
  struct Case {
    OutputTo output_to;
    const char* err;
  } cases[] = {
      {OutputTo::kFullDisk, "error writing standard output: No space left on device\n"},
      {OutputTo::kClosed, "error writing standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    for (const std::vector<std::string>& these_args : {args, std::vector<std::string>{"/?"}}) {
      ToolCall call = Call("showbook", these_args);
      call.output_to = c.output_to;
      PO_EXPECT_OUTPUT(RunToolProcess(call), "", c.err, 1);
    }
  }
  // The post office is as it was: the listing still comes out whole.
  const ToolOutput after = Run("showbook", args);
  EXPECT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(after.err, "");
}

}  // namespace
}  // namespace po::test
