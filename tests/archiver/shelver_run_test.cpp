// The built shelver run as a batch job would run it: its standard output,
// an empty standard error and its exit code, up to the post office prompt.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace po::archiver {
namespace {

const std::string kBanner = "\nSHELVER  1.0\n\n";
// Without a post office at M:\\TWDATA or M: the directory is asked for; the
// end of the input is Escape.
const std::string kStop = "Post office directory: \n";
const std::string kUsage =
    "Usage: SHELVER /Nname /Ppassword [/Ddirectory] [optional parameters]\n"
    "\n"
    "  /Nname             -  User Name.\n"
    "  /Ppassword         -  User Password.\n"
    "  /Ddirectory        -  Post office drive and directory (default: M:\\TWDATA).\n"
    "\n"
    "Optional Parameters\n"
    "\n"
    "  /FOLDER/\"title\"    -  Archives the messages for the given folder.\n"
    "  /FOLDERS           -  Archives the messages for every folder.\n"
    "  /ARCHIVE/path      -  Sets <path> as default directory for archive messages.\n"
    "  /?                 -  Displays brief explaination of command-line parameters.\n";
const std::string kBadArchive = "invalid path for archives\n";
const std::string kPasswordIgnored = "Password in configuration file ignored: only its owner may read it.\n";

struct Expected {
  std::string out;  // after the banner
  int exit_code;
};

class ShelverRunTest : public ::testing::Test {
 protected:
  ShelverRunTest() {
    std::filesystem::create_directory(temp());
    dir_.WriteFile("ARCHIVE.TWA", "not a directory");
    std::filesystem::create_directory(dir_.File("archives"));
    // A root key record of kind 0 (plain files): kind, key length 64, key.
    keys_.WriteFile("root.key", std::string(1, '\0') + std::string(1, '\x40') + std::string(64, '\0'));
  }

  std::string temp() const { return dir_.File("temp"); }

  // Runs shelver in the test's directory, which is also drive T:, with
  // TEMP set to a directory of its own, the root key record above and no
  // configuration unless `env` names one.
  test::ToolOutput Run(const std::vector<std::string>& args, std::vector<std::string> env = {},
                       const std::string& program = "shelver", const std::string& cwd = "") {
    test::ToolCall call;
    call.program = program;
    call.args = args;
    call.working_directory = cwd.empty() ? dir_.path() : cwd;
    env.push_back("TEMP=" + temp());
    env.push_back("DOSDRIVE_T=" + dir_.path());
    env.push_back("TWCONFIG=" + dir_.File("no-such.ini"));
    env.push_back("TWROOTKEY=" + keys_.File("root.key"));
    call.env = env;
    return test::RunToolProcess(call);
  }

  void Check(const test::ToolOutput& output, const Expected& expected, const std::string& what) {
    EXPECT_EQ(output.out, kBanner + expected.out) << what;
    EXPECT_EQ(output.err, "") << what;
    EXPECT_EQ(output.exit_code, expected.exit_code) << what;
    // The scratch directory goes away with the program.
    EXPECT_TRUE(std::filesystem::is_empty(temp())) << what;
  }

  // A configuration file whose "[]" section says CMD=`cmd`.
  std::string Config(const std::string& name, const std::string& cmd, mode_t mode = 0600) {
    dir_.WriteFile(name, "; SHELVER\r\n[]\r\nCMD=" + cmd + "\r\n");
    ::chmod(dir_.File(name).c_str(), mode);
    return "TWCONFIG=" + dir_.File(name);
  }

  test::TempDir dir_;
  test::TempDir keys_;
};

TEST_F(ShelverRunTest, AsksForThePostOfficeWithoutOne) {
  Check(Run({}), {kStop, 2}, "no options");
  Check(Run({"/NGarcia", "/Pwinter42", "/DX:\\PO", "/FOLDERS"}), {kStop, 2}, "options");
  // The last plain word names the directory: no drive X: here.
  Check(Run({"Garcia", "winter42", "X:\\PO"}), {"post office cannot be accessed\n" + kStop, 2}, "words");
}

// The root key record is read just before the post office step.
TEST_F(ShelverRunTest, StopsWithoutARootKey) {
  const std::string not_set = "TWROOTKEY is not set: it must name the file that holds the root key record\n";
  Check(Run({}, {"TWROOTKEY="}), {not_set, 1}, "no root key");
  dir_.WriteFile("short.key", "short");
  Check(Run({}, {"TWROOTKEY=" + dir_.File("short.key")}),
        {"TWROOTKEY (" + dir_.File("short.key") +
             "): the root key file is not a 66-byte key record (kind 0, 1 or 2, key length 64)\n",
         1},
        "a short record");
}

TEST_F(ShelverRunTest, UsageAndParserErrors) {
  const std::string bad_config = Config("bad.ini", "plainword");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    Expected expected;
  };
  const Case cases[] = {
      {{"/?"}, {}, {kUsage, 0}},
      {{"/NGarcia", "/?", "/FOLDERS"}, {}, {kUsage, 0}},
      {{"/ARCHIVE/" + std::string(100, 'x'), "-?"}, {}, {kUsage, 0}},
      {{"/XYZ"}, {}, {"invalid command\n", 1}},
      {{"/?", "/XYZ"}, {}, {"invalid command\n" + kUsage, 1}},
      {{"word", "/FOLDERS"}, {}, {"invalid mixed format\n", 1}},
      {{"/FOLDERS"}, {bad_config}, {"invalid command format\n", 1}},
      {{"/?"}, {bad_config}, {"invalid command format\n" + kUsage, 1}},
  };
  for (const Case& c : cases) Check(Run(c.args, c.env), c.expected, c.args[0]);
}

// Where the configuration comes from and how its CMD value is read. The
// configurations hold "/?", so that reading one shows as the usage.
TEST_F(ShelverRunTest, ConfigurationFileCases) {
  test::TempDir program_dir;
  const std::string program = program_dir.File("shelver");
  std::filesystem::copy_file(std::string(PO_BIN_DIR) + "/shelver", program);
  std::filesystem::copy_file(std::string(PO_BIN_DIR) + "/SHELVER.RI", program_dir.File("SHELVER.RI"));
  program_dir.WriteFile("TARNWICK.INI", "[]\ncmd = /?\n");
  const std::string in_program_dir = "TWCONFIG=" + dir_.File("no-such.ini");
  dir_.WriteFile("empty.ini", "");
  const std::string archive_file = "T:\\ARCHIVE.TWA";
  struct Case {
    const char* what;
    std::string twconfig;
    std::vector<std::string> args;
    Expected expected;
  };
  const Case cases[] = {
      {"TWCONFIG names no file", in_program_dir, {}, {kUsage, 0}},
      {"TWCONFIG names an empty file", "TWCONFIG=" + dir_.File("empty.ini"), {}, {kUsage, 0}},
      {"TWCONFIG empty", "TWCONFIG=", {}, {kUsage, 0}},
      {"TWCONFIG's file wins", Config("a.ini", "/XYZ"), {}, {"invalid command format\n", 1}},
      {"CMD of another section", "TWCONFIG=" + [&] {
         dir_.WriteFile("other.ini", "[SHELVER]\nCMD=/?\n");
         return dir_.File("other.ini");
       }(), {}, {kStop, 2}},
      {"value ends at 0xBE", Config("be.ini", "/?\xBE junk words"), {}, {kUsage, 0}},
      {"plain word in CMD", Config("word.ini", "/FOLDERS word"), {}, {"invalid command format\n", 1}},
      {"ARCHIVE from the configuration", Config("arch.ini", "/ARCHIVE/" + archive_file), {}, {kBadArchive, 1}},
      {"ARCHIVE of the command line wins", Config("arch2.ini", "/ARCHIVE/" + archive_file),
       {"/ARCHIVE/T:\\archives"}, {kStop, 2}},
      {"CMD is cut at 256 characters", Config("long.ini", "/FOLDERS" + std::string(248, ' ') + "/XYZ"), {}, {kStop, 2}},
  };
  for (const Case& c : cases) Check(Run(c.args, {c.twconfig}, program), c.expected, c.what);
}

TEST_F(ShelverRunTest, ArchiveDirectory) {
  const std::string longest = "X:\\" + std::string(64, 'A');
  struct Case {
    const char* what;
    std::string value;
    Expected expected;
  };
  const Case cases[] = {
      {"an existing file", "T:\\ARCHIVE.TWA", {kBadArchive, 1}},
      {"a file by a wildcard", "T:\\ARCH*.TWA", {kBadArchive, 1}},
      {"a file in another case", "t:\\archive.twa", {kBadArchive, 1}},
      {"a file of the current directory", "ARCHIVE.TWA", {kBadArchive, 1}},
      {"a directory", "T:\\archives", {kStop, 2}},
      {"a missing directory", "T:\\later", {kStop, 2}},
      {"67 characters", longest, {kStop, 2}},
      {"68 characters", longest + "B", {kBadArchive, 1}},
      {"5000 characters", std::string(5000, 'c'), {kBadArchive, 1}},
  };
  for (const Case& c : cases) Check(Run({"/ARCHIVE/" + c.value}), c.expected, c.what);
}

TEST_F(ShelverRunTest, TemporaryDirectory) {
  const std::string missing = "TEMP=" + dir_.File("no-such-dir");
  // TEMP missing: the current directory serves, and keeps nothing after.
  Check(Run({}, {missing}), {kStop, 2}, "TEMP missing");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);
  Check(Run({}, {"TEMP="}), {kStop, 2}, "TEMP empty");
  // Nowhere to write at all.
  Check(Run({}, {missing}, "shelver", "/proc"),
        {"Directory for storing temporary files is write protected.\n", 1}, "no usable directory");
}

// A password in a configuration file is used only when no one else may
// read the file.
TEST_F(ShelverRunTest, PasswordInTheConfigurationFile) {
  Check(Run({}, {Config("open.ini", "/Pwinter42 /NGarcia", 0644)}), {kPasswordIgnored + kStop, 2}, "readable");
  Check(Run({}, {Config("group.ini", "/Pwinter42", 0640)}), {kPasswordIgnored + kStop, 2}, "group-readable");
  Check(Run({}, {Config("own.ini", "/Pwinter42 /NGarcia", 0600)}), {kStop, 2}, "private");
  // A password given on the command line replaces the file's: no message.
  Check(Run({"/Pother"}, {Config("open2.ini", "/Pwinter42", 0644)}), {kStop, 2}, "overridden");
}

// The usage that cannot be written is not a success, and is said so.
TEST_F(ShelverRunTest, OutputThatCannotBeWritten) {
  test::ToolCall call;
  call.program = "/bin/sh";
  call.args = {"-c", "exec \"$0\" /? > /dev/full", std::string(PO_BIN_DIR) + "/shelver"};
  const test::ToolOutput output = test::RunToolProcess(call);
  EXPECT_EQ(output.exit_code, 1);
  EXPECT_EQ(output.err.rfind("error writing standard output", 0), 0u) << output.err;
}

TEST_F(ShelverRunTest, LongArguments) {
  Check(Run({std::string(100000, 'w')}), {kStop, 2}, "a long word");
  Check(Run({"/FOLDER/" + std::string(5000, 'f')}), {kStop, 2}, "a long folder title");
  Check(Run({"/N" + std::string(70000, 'n'), "/P" + std::string(70000, 'p')}), {kStop, 2}, "long values");
  // A plain word with '\\' names the directory, too long for one.
  Check(Run({std::string(3000, '"') + " \\\"" + std::string(3000, '/')}),
        {"Database drive/dir. name too long." + kStop, 2}, "quotes");
}

}  // namespace
}  // namespace po::archiver
