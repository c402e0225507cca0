// GRPAUDIT end to end: the built program on builder post offices, with
// its standard output, standard error and exit code compared whole.

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_cipher.h"
#include "engine/lists/titled_record.h"
#include "tests/support/gone_participant.h"
#include "tests/support/page_image.h"
#include "tests/support/pty_terminal.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// Runs the built grpaudit program on post offices made for each test and compares what it prints
// and its exit code. The audit tests put participants without a directory entry into public lists
// and expect one line for each and a closing count. The log in tests feed answers through standard
// input: prompts appear on standard error, while refusals and the report go to standard output.
// The remaining tests break one thing at a time, such as the message file, a participant chain or
// the output disk, or watch how the password is treated at a terminal and in the process's
// arguments.
constexpr const char* kBanner = "\nGRPAUDIT  1.0\n\n";
constexpr const char* kUsage =
    "Usage: GRPAUDIT /Nname /Ppassword [/Ddirectory] [optional parameters]\n"
    "\n"
    "  /Nname             -  Post office Name.\n"
    "  /Ppassword         -  Post office Password.\n"
    "  /Ddirectory        -  Post office drive and directory (default: M:\\TWDATA).\n"
    "\n"
    "Optional Parameters\n"
    "\n"
    "  /?                 -  Displays brief explaination of command-line parameters.\n";
constexpr const char* kSuccess = "GRPAUDIT process successful.\n";
constexpr const char* kAllPresent = "all mailing list participants are in the directory\n";

std::string Banner(const std::string& rest) { return kBanner + rest; }

// Reads to the end of the stream and does not ask for the size first, which also suits /proc
// files. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file of the post office directory and its bytes.
std::map<std::string, std::string> Files(const std::string& directory) {
  // Sorted by name, so two snapshots compare equal whatever order the directory is listed in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

class GrpauditTest : public ToolTest {
 protected:
  // Two local users, with the public lists Empty, Sales (both users) and
  // Support (Ann Brown).
  static SamplePostOfficeSetup Office() {
    SamplePostOfficeSetup plan;
    plan.entries = {{"Smith, John", 'L', "", "", "pw"}, {"Brown, Ann", 'L', "", "", "pw"}};
    // The order matters: the code page test reaches Sales as public_lists[1].
    plan.public_lists = {{"Empty", {}}, {"Sales", {"Smith, John", "Brown, Ann"}}, {"Support", {"Brown, Ann"}}};
    return plan;
  }

  // Builds the post office first and then adds each (list, name) pair as a participant that has no
  // directory entry. On failure it returns false with the reason in missing_, which the caller
  // prints.
  bool BuildWithGone(const SamplePostOfficeSetup& plan, const std::vector<std::pair<std::string, std::string>>& gone) {
    if (!Build(plan)) return false;
    // Counts up, so that no two gone participants of a plan share a number.
    std::uint32_t number = 9001;
    for (const auto& [list, name] : gone) {
      missing_ = AddGoneParticipant(office(), plan.office, list, name, number++);
      if (!missing_.empty()) return false;
    }
    return true;
  }

  // With the default empty input any prompt meets the end of input at once, so a test that expects
  // success also shows that nothing was asked.
  ToolOutput Audit(const std::vector<std::string>& extra = {}, const std::string& input = "") const {
    std::vector<std::string> args = {"/NHEADOFFICE", "/PSecret", DirectoryOption()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run("grpaudit", args, input);
  }
};

TEST_F(GrpauditTest, UsageAndParserErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int code;
  };
  // "/?" wins over a wrong name or directory and ends with 0, but an invalid command next to it
  // still adds the error and makes the code 1.
  const std::vector<Case> cases = {
      {{"/?"}, Banner(kUsage), "", 0},
      {{"/NX", "/?", "/Dnowhere"}, Banner(kUsage), "", 0},
      {{"/?", "/Q"}, Banner(kUsage), "invalid command\n", 1},
      {{"/Q"}, Banner(""), "invalid command\n", 1},
      {{"Brown", "/Poak"}, Banner(""), "invalid mixed format\n", 1},
  };
  for (const Case& c : cases) {
    PO_EXPECT_OUTPUT(Run("grpaudit", c.args), c.out, c.err, c.code);
  }
}

TEST_F(GrpauditTest, AuditsThePublicLists) {
  SamplePostOfficeSetup plan = Office();
  struct Case {
    const char* what;
    SamplePostOfficeSetup plan;
    std::vector<std::pair<std::string, std::string>> gone;
    std::string report;
  };
  // A copy, so that the other cases keep their lists.
  SamplePostOfficeSetup no_lists = plan;
  no_lists.public_lists.clear();
  // Names are stored last name first and reported first name first: "Gone, Guy" appears as "Guy
  // Gone". The closing line has its own wording for one and for several.
  const std::vector<Case> cases = {
      {"two gone",
       plan,
       {{"Sales", "Gone, Guy"}, {"Support", "Lost, Lucy"}},
       "Guy Gone is in \"Sales\" but is not in the directory\n"
       "Lucy Lost is in \"Support\" but is not in the directory\n"
       "there are 2 participants in mailing lists that are not in the directory\n"},
      {"one gone",
       plan,
       {{"Support", "Abel, Zed"}},
       "Zed Abel is in \"Support\" but is not in the directory\n"
       "there is one participant in a mailing list that is not in the directory\n"},
      {"none gone", plan, {}, kAllPresent},
      {"no public lists", no_lists, {}, kAllPresent},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildWithGone(c.plan, c.gone)) << c.what << ": " << missing_;
    // Taken after the gone participants are added, so any later difference comes from the audit. A
    // file created, removed or changed by it would show, as the audit must only read.
    const auto before = Files(office());
    PO_EXPECT_OUTPUT(Audit(), Banner(c.report + kSuccess), "", 0);
    EXPECT_EQ(Files(office()), before) << c.what;
  }
}

TEST_F(GrpauditTest, LogInLoop) {
  ASSERT_TRUE(Build(Office())) << missing_;
  // Never created, so opening a post office there fails.
  const std::string nowhere = "/D" + temp_.File("nowhere");
  // Each prompt is expected with a line end here, where input is not a terminal.
  const std::string path_prompt = "post office database path: \n";
  const std::string name_prompt = "post office name: \n";
  const std::string password_prompt = "post office password: \n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int code;
  };
  // The command line counts as the first of three tries. With a wrong /D and the input "/a\n/b\n"
  // there are two prompts, three refusals and exit code 1. If the input ends before the third try
  // the code is 2. A value that is too long is refused like a wrong one, and only the refused
  // value is asked for again.
  const std::vector<Case> cases = {
      {"the path given, then a good one", {"/NHEADOFFICE", "/PSecret", nowhere}, office() + "\n",
       Banner(std::string("invalid path\n") + kAllPresent + kSuccess), path_prompt, 0},
      {"three wrong paths", {"/NHEADOFFICE", "/PSecret", nowhere}, "/a\n/b\n",
       Banner("invalid path\ninvalid path\ninvalid path\n"), path_prompt + path_prompt, 1},
      {"no value of /D: the default M:\\TWDATA", {"/NHEADOFFICE", "/PSecret", "/D"}, "",
       Banner("invalid path\n"), path_prompt, 2},
      {"a wrong password, then the right one", {"/NHEADOFFICE", "/Pbad", DirectoryOption()}, "Secret\n",
       Banner(std::string("invalid password\n") + kAllPresent + kSuccess), password_prompt, 0},
      {"three wrong passwords", {"/NHEADOFFICE", "/Pbad", DirectoryOption()}, "b\nc\n",
       Banner("invalid password\ninvalid password\ninvalid password\n"), password_prompt + password_prompt, 1},
      {"no name: asked for", {DirectoryOption()}, "HEADOFFICE\nSecret\n",
       Banner(std::string(kAllPresent) + kSuccess), name_prompt + password_prompt, 0},
      {"an unknown name thrice", {"/NNOBODY", DirectoryOption()}, "NOONE\nNONE\n",
       Banner("invalid name\ninvalid name\ninvalid name\n"), name_prompt + name_prompt, 1},
      {"end of input at a prompt", {DirectoryOption()}, "", Banner(""), name_prompt, 2},
      {"a name past 127 characters", {"/N" + std::string(300, 'N'), "/PSecret", DirectoryOption()}, "",
       Banner("invalid name\n"), name_prompt, 2},
      {"a password past 127 characters", {"/NHEADOFFICE", "/P" + std::string(300, 'P'), DirectoryOption()}, "",
       Banner("invalid password\n"), password_prompt, 2},
      {"a path past 79 characters", {"/NHEADOFFICE", "/PSecret", DirectoryOption() + "/" + std::string(100, 'd')}, "",
       Banner("invalid path\n"), path_prompt, 2},
  };
  for (const Case& c : cases) {
    // Compared field by field and not with the macro, so that a failure names its case.
    const ToolOutput output = Run("grpaudit", c.args, c.input);
    EXPECT_EQ(output.out, c.out) << c.what;
    EXPECT_EQ(output.err, c.err) << c.what;
    EXPECT_EQ(output.exit_code, c.code) << c.what;
  }
}

// Three plain words: the first as the name and the second as the password;
// the name unknown, both joined with an empty password; that password
// wrong, it is asked for.
TEST_F(GrpauditTest, ThreePlainWordsJoinIntoTheName) {
  SamplePostOfficeSetup plan = Office();
  // The blank in the name is what makes joining necessary: neither "HEAD" nor "OFFICE" alone is a
  // post office.
  plan.office.name = "HEAD OFFICE";
  ASSERT_TRUE(Build(plan)) << missing_;
  // The first two words become "HEAD OFFICE" and the third is the directory. The one prompt takes
  // "Secret", and the output holds no "invalid password" line for the failed tries before it.
  PO_EXPECT_OUTPUT(Run("grpaudit", {"HEAD", "OFFICE", kDriveDirectory}, "Secret\n"),
                   Banner(std::string(kAllPresent) + kSuccess), "post office password: \n", 0);
}

// On code page 850 the session speaks 850 too, so a name with a letter
// that code page 437 lacks (0x9B, o with a stroke) is matched as stored.
TEST_F(GrpauditTest, NamesKeepTheMachinesCodePage) {
  SamplePostOfficeSetup plan = Office();
  plan.entries.push_back({"Str\x9Bm, Ole", 'L', "", "", "pw"});
  // The same bytes go into the directory and into Sales. Were the name translated to 437 on one
  // side only, the participant would be reported as gone.
  plan.public_lists[1].participants.push_back("Str\x9Bm, Ole");
  ASSERT_TRUE(Build(plan)) << missing_;
  PO_EXPECT_OUTPUT(Run("grpaudit", {"/NHEADOFFICE", "/PSecret", DirectoryOption()}, "", {"DOSCODEPAGE=850"}),
                   Banner(std::string(kAllPresent) + kSuccess), "", 0);
}

TEST_F(GrpauditTest, LogInErrorsEndTheProgram) {
  ASSERT_TRUE(Build(Office())) << missing_;
  // An empty file of this name in the post office directory is enough to shut it. This failure
  // does not lead to a prompt, unlike a wrong path, name or password: the program ends with 1.
  temp_.WriteFile("PO/twpodown", "");
  PO_EXPECT_OUTPUT(Audit(), Banner("log in error\nfailure\npost office is shutdown\n"), "", 1);
}

TEST_F(GrpauditTest, WithoutItsMessageFile) {
  ASSERT_TRUE(Build(Office())) << missing_;
  const std::string copy = temp_.File("grpaudit");
  // Only the program is copied, so its message file is not beside it; it stops before any log in
  // although name and password are right.
  std::filesystem::copy_file(ToolPath("grpaudit"), copy);
  PO_EXPECT_OUTPUT(Run(copy, {"/NHEADOFFICE", "/PSecret", DirectoryOption()}),
                   Banner("VIM Initialize Session Error\n"), "", 1);
}

TEST_F(GrpauditTest, ADamagedParticipantChainIsReported) {
  const SamplePostOfficeSetup plan = Office();
  ASSERT_TRUE(Build(plan)) << missing_;
  const std::uint32_t sales = PublicListId(office(), plan.office, "Sales");
  // 0 means that the list was not found, and the edit below would then change some other place in
  // the file.
  ASSERT_NE(sales, 0u);
  const FileCipher root = FileCipher::FromKeyRecord(plan.office.root_key);
  // The list's id serves as the position of its record in the file. The link to its first
  // participant is set to 0x7FFFFF00, far past the end, and the file is written back with the same
  // key and format.
  EditPagedFile(office() + "/dirvault", &root, plan.office.format_level,
                [&](PageImage& image) { image.SetLong(sales + titled_field::kFirstParticipant, 0x7FFFFF00u); });
  // The damage must not pass for an empty list: neither the "all present" line nor the success
  // line may appear.
  PO_EXPECT_OUTPUT(Audit(), Banner("VIM enumerate group member error\nfatal error\nDBP out of range\n"), "", 1);
}

TEST_F(GrpauditTest, AFullDiskIsAnError) {
  ASSERT_TRUE(Build(Office())) << missing_;
  ToolCall call = Call("grpaudit", {"/NHEADOFFICE", "/PSecret", DirectoryOption()});
  // The audit itself would succeed here, so the exit code 1 comes from the failed write alone.
  call.output_to = OutputTo::kFullDisk;
  const ToolOutput output = RunToolProcess(call);
  EXPECT_EQ(output.exit_code, 1);
  EXPECT_EQ(output.err, "error writing standard output: No space left on device\n");
}

// At a terminal the password is asked for masked: each typed character
// shows as a block, the password itself never.
TEST_F(GrpauditTest, ThePasswordPromptIsMaskedAtATerminal) {
  ASSERT_TRUE(Build(Office())) << missing_;
  ToolCall call = Call("grpaudit", {"/NHEADOFFICE", DirectoryOption()});
  // The mask character lies outside ASCII and needs a locale that can show it.
  call.env.push_back("LC_ALL=C.UTF-8");
  PtyTerminal terminal(ToolOnTerminal(call));
  auto screen = [&terminal] { return ScreenText(terminal); };
  // Waits for the echo to be off as well as for the prompt. Keys sent between the two would be
  // echoed by the terminal itself, and the password would be on the screen.
  ASSERT_TRUE(terminal.WaitUntil([&] {
    return screen().find("post office password: ") != std::string::npos && (terminal.Settings().c_lflag & ECHO) == 0;
  })) << screen();
  terminal.Send("Secret\r");
  ASSERT_TRUE(terminal.WaitForText("GRPAUDIT process successful.")) << screen();
  EXPECT_EQ(terminal.Finish(), 0);
  const std::string shown = screen();
  std::string masked = "post office password: ";
  // One block for each of the six letters of "Secret".
  for (int i = 0; i < 6; ++i) masked += "\u2588";
  masked += "    \u25c4";
  EXPECT_NE(shown.find(masked), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Secret"), std::string::npos) << shown;
}

// The password typed on the command line is gone from the process's
// arguments while it waits at a prompt.
TEST_F(GrpauditTest, TheCommandLinePasswordIsWiped) {
  ASSERT_TRUE(Build(Office())) << missing_;
  // The wrong directory makes the program stop at the path prompt, which keeps the process alive
  // while its arguments are read.
  RunningTool tool(Call("grpaudit", {"/NHEADOFFICE", "/PSecretWord", "/D" + temp_.File("nowhere")}));
  // The arguments may be read only once the prompt is there; before that the program may not have
  // reached the wiping.
  ASSERT_TRUE(tool.WaitForError("post office database path: "));
  const std::string arguments = ReadFile("/proc/" + std::to_string(tool.pid()) + "/cmdline");
  EXPECT_EQ(arguments.find("SecretWord"), std::string::npos);
  // Shows that the arguments were really read: an empty result would pass the check above too.
  EXPECT_NE(arguments.find("/NHEADOFFICE"), std::string::npos);
  tool.SendLine(office());
  const ToolOutput output = tool.Finish();
  // The password was wrong all the same: it is asked for, and the input
  // ends there.
  EXPECT_EQ(output.out, Banner("invalid path\ninvalid password\n"));
  EXPECT_EQ(output.exit_code, 2);
}

}  // namespace
}  // namespace po::test
