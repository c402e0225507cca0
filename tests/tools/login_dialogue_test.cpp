// The log-in dialogue, end to end through SHOWBOOK: which values it tries,
// what it prompts for and how often, and how it ends.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/tools/demo_listing.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// In line mode a prompt ends its line once answered, and also at the end of
// the input.
constexpr const char* kPathPrompt = "post office database path: \n";
// Prompts go to standard error, so they are expected in err and never mixed with the listing on
// standard output.
constexpr const char* kNamePrompt = "user name: \n";
constexpr const char* kPasswordPrompt = "user password: \n";

// In arguments and input lines, "{office}" stands for the post office's
// host directory and "{missing}" for a directory without one.
struct LoginCase {
  // Names the case in the trace of a failed check.
  const char* what;
  std::vector<std::string> args;
  std::string input;
  // Everything expected on standard error, in order: refusals of tried values and the prompts
  // between them.
  std::string err;
  // 0 when the listing was printed, 1 when the tool gave up after the last refused value, 2 when
  // the input ended at a prompt, which counts as Escape.
  int exit_code;
};

// Adds the marks for directories, whose paths are known only once the fixture has its temporary
// directory.
class LoginDialogueTest : public ToolTest {
 protected:
  // Takes the text by value and changes that copy, so the case table keeps its marks.
  std::string Expand(std::string text) const {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{office}", office()},
                                      std::pair<std::string, std::string>{"{missing}", temp_.File("none")}}) {
      // Searches again from the start after each replacement, so "{missing}\n{missing}\n" gets
      // both paths. It ends because the value put in does not hold the mark itself.
      for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, mark.size(), value);
      }
    }
    return text;
  }
};

// Gives an empty string when times is zero.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST_F(LoginDialogueTest, ScriptedLogIns) {
  // Settles first whether a post office can be built here at all; the loop below builds a new one
  // for each case.
  PO_BUILD_OR_SKIP(DemoDirectory());
  const std::string invalid_path = "invalid path\n";
  const std::string invalid_name = "invalid name\n";
  const std::string invalid_password = "invalid password\n";
  // A value gets three tries in all, and one given on the command line uses up the first. With
  // "/Ppear" the tool refuses "pear", then prompts for "plum" and "fig" and ends with 1; without
  // "/P" it prompts three times. An answer refused as too long is asked for again without an
  // "invalid name" line.
  const LoginCase cases[] = {
      {"values from options", {"/NGarcia, Elena", "/Pmaple", "/D{office}"}, "", "", 0},
      {"options in lower case with the other prefix", {"-ngarcia, elena", "-pMAPLE", "-d{office}"}, "", "", 0},
      {"name, password and directory as plain words", {"Garcia,", "Elena", "maple", ToolTest::kDriveDirectory}, "", "", 0},
      {"an unknown directory is asked for twice, then the tool gives up",
       {"/NGarcia, Elena", "/Pmaple", "/D{missing}"},
       "{missing}\n{missing}\n",
       invalid_path + kPathPrompt + invalid_path + kPathPrompt + invalid_path,
       1},
      {"a directory typed at the prompt", {"/NGarcia, Elena", "/Pmaple", "/D{missing}"}, "{office}\n",
       invalid_path + kPathPrompt, 0},
      {"Escape at the path prompt", {"/NGarcia, Elena", "/Pmaple", "/D{missing}"}, "", invalid_path + kPathPrompt, 2},
      {"an unknown name takes the password word, then is asked for; the word is tried again",
       {"Elena", "maple", ToolTest::kDriveDirectory},
       "Garcia, Elena\n",
       invalid_name + kNamePrompt,
       0},
      {"a name of several words takes the password word; the password is asked for at once",
       {"Mary", "Ann", "Smith", ToolTest::kDriveDirectory},
       "tulip\n",
       kPasswordPrompt,
       0},
      {"an unknown name not given is asked for three times",
       {"/D{office}"},
       "Nobody\nNemo\nNoone\n",
       Repeat(std::string(kNamePrompt) + invalid_name, 3),
       1},
      {"an unknown name given is asked for twice",
       {"/NNobody", "/D{office}"},
       "Nemo\nNoone\n",
       invalid_name + Repeat(std::string(kNamePrompt) + invalid_name, 2),
       1},
      {"a wrong password not given is asked for three times",
       {"/NGarcia, Elena", "/D{office}"},
       "pear\nplum\nfig\n",
       Repeat(std::string(kPasswordPrompt) + invalid_password, 3),
       1},
      {"a wrong password given is asked for twice",
       {"/NGarcia, Elena", "/Ppear", "/D{office}"},
       "plum\nfig\n",
       invalid_password + Repeat(std::string(kPasswordPrompt) + invalid_password, 2),
       1},
      {"the right password at the second prompt",
       {"/NGarcia, Elena", "/Ppear", "/D{office}"},
       "plum\nmaple\n",
       invalid_password + kPasswordPrompt + invalid_password + kPasswordPrompt,
       0},
      {"name and password typed at the prompts", {"/D{office}"}, "Garcia, Elena\nmaple\n",
       std::string(kNamePrompt) + kPasswordPrompt, 0},
      {"an answer longer than its field is refused whole and asked for again, not cut",
       {"/D{office}"},
       std::string(127, 'N') + "\nGarcia, Elena\nmaple\n",
       std::string(kNamePrompt) + "too long: at most 126 characters\n" + kNamePrompt + kPasswordPrompt,
       0},
      {"Escape at the name prompt", {"/D{office}"}, "", kNamePrompt, 2},
      {"Escape at the password prompt", {"/NGarcia, Elena", "/D{office}"}, "", kPasswordPrompt, 2},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Failed log-ins count against the user: every case starts afresh.
    ASSERT_TRUE(Build(DemoDirectory())) << missing_;
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg));
    // The banner comes out however the log-in ends; the rows and the closing line follow only
    // after a successful one.
    const std::string out =
        std::string(kShowBookBanner) + (c.exit_code == 0 ? std::string(kDemoListing) + kShowBookClosing : "");
    // The input is expanded as well, since some cases type a directory at the path prompt.
    PO_EXPECT_OUTPUT(Run("showbook", args, Expand(c.input)), out, c.err, c.exit_code);
  }
}

TEST_F(LoginDialogueTest, WithoutADirectoryTheDefaultDriveIsUsed) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  // Stands in for drive M: the tool is told of it through DOSDRIVE_M and finds the post office
  // under TWDATA, which is a link to the real directory. No "/D" is given, so nothing else leads
  // there.
  const std::string drive = temp_.File("drive-m");
  ASSERT_EQ(::mkdir(drive.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(office().c_str(), (drive + "/TWDATA").c_str()), 0);
  PO_EXPECT_OUTPUT(Run("showbook", {"/NGarcia, Elena", "/Pmaple"}, "", {"DOSDRIVE_M=" + drive}),
                   std::string(kShowBookBanner) + kDemoListing + kShowBookClosing, "", 0);
}

// A post office of one user whose password is `password`.
SamplePostOfficeSetup OneUserWithPassword(const std::string& password) {
  SamplePostOfficeSetup setup;
  // A single entry keeps the listing to one row, which the test can look for by its name and type
  // letter.
  setup.entries = {{"Garcia, Elena", 'L', "", "", password}};
  return setup;
}

TEST_F(LoginDialogueTest, ThePasswordPromptTakesWhatTheEngineKeeps) {
  // Ten characters show in the field; the engine keeps 63.
  for (const std::string& password : {std::string("correcthorse14"), std::string(63, 'k')}) {
    // Shows the length, 14 or 63, rather than the password.
    SCOPED_TRACE(password.size());
    PO_BUILD_OR_SKIP(OneUserWithPassword(password));
    // Without "/P" the password can only come from the prompt, so the whole typed line has to
    // reach the engine.
    const ToolOutput output = Run("showbook", {"/NGarcia, Elena", DirectoryOption()}, password + "\n");
    EXPECT_EQ(output.exit_code, 0) << output.err;
    // The row proves that the log-in went through and the listing was made.
    EXPECT_NE(output.out.find("Garcia, Elena                           L"), std::string::npos) << output.out;
    EXPECT_EQ(output.err.find("invalid password"), std::string::npos) << output.err;
    // Position 0: the prompt is the first thing on standard error, with no refusal before it.
    EXPECT_EQ(output.err.find(kPasswordPrompt), 0u) << output.err;
  }
}

// Upper case, lower case and leading blanks are all refused, with exit code 1 and nothing on
// standard output but the banner.
TEST_F(LoginDialogueTest, TheToolsRefuseALogInAsThePostOffice) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  // Blanks around the name do not get it past the refusal.
  for (const char* name : {"/NHEADOFFICE", "/Nheadoffice", "/N  HEADOFFICE"}) {
    PO_EXPECT_OUTPUT(Run("showbook", {name, "/PSecret", DirectoryOption()}), kShowBookBanner,
                     "You must be logged in as a user to run this program.\n", 1);
  }
  // ROSTER gives the same refusal, under its own banner.
  PO_EXPECT_OUTPUT(Run("roster", {"/NHEADOFFICE", "/PSecret", DirectoryOption()}), kRosterBanner,
                   "You must be logged in as a user to run this program.\n", 1);
}

// An error that is not about the path, name or password brings no new prompt. The engine's text
// goes to standard output, the tool's own line to standard error, and the run ends with 1.
TEST_F(LoginDialogueTest, AnotherEngineErrorIsReportedWithItsText) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  // The file is empty: its presence is enough to shut the post office. It is written after the
  // build, so the log-in is what meets it.
  temp_.WriteFile("PO/twpodown", "");
  PO_EXPECT_OUTPUT(Run("showbook", {"/NGarcia, Elena", "/Pmaple", DirectoryOption()}),
                   std::string(kShowBookBanner) + "post office is shutdown\n", "error logging into post office\n", 1);
  // The engine's text is the same as for SHOWBOOK, but the line on standard error is ROSTER's own.
  PO_EXPECT_OUTPUT(Run("roster", {"/NGarcia, Elena", "/Pmaple", DirectoryOption()}),
                   std::string(kRosterBanner) + "post office is shutdown\n", "login error\n", 1);
}

}  // namespace
}  // namespace po::test
