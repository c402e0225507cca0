/*
 * Gives each test its own directory with a root key file and a place for the post office, and runs
 * the tools against them. Build fills the post office, and Call describes a run that Run then
 * extends and starts. Build and EngineTellsAMissingDirectory leave the reason for a failure in
 * missing_, which the skip macros print.
 */
#include "tests/tools/tool_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "engine/flat/flat_api.h"
#include "engine/files/root_key.h"

namespace po::test {

std::string Usage(const std::string& tool, const std::string& own_lines, bool empty_line_at_end) {
  constexpr const char* kUsageFrame =
      " /Nname /Ppassword [/Ddirectory] [optional parameters]\n"
      "\n"
      "  /Nname             -  User Name.\n"
      "  /Ppassword         -  User Password.\n"
      "  /Ddirectory        -  Post office drive and directory (default: M:\\TWDATA).\n"
      "\n"
      "Optional Parameters\n"
      "\n";
  constexpr const char* kHelpLine = "  /?                 -  Displays brief explaination of command-line parameters.\n";
  return "Usage: " + tool + kUsageFrame + own_lines + kHelpLine + (empty_line_at_end ? "\n" : "");
}

// Both paths are made from temp_, so temp_ must stay declared before them in the class.
ToolTest::ToolTest() : office_(temp_.File("PO")), root_key_file_(temp_.File("root.key")) {
  ::mkdir(office_.c_str(), 0755);
  WriteKeyRecordFile(root_key_file_, PostOfficeSetup{}.root_key);
  // The test's own engine calls use the same root key as the tools.
  InstallRootKey(PostOfficeSetup{}.root_key);
}

bool ToolTest::Build(const SamplePostOfficeSetup& plan) {
  // Clearing the directory first lets a test build again without files of an earlier plan.
  std::filesystem::remove_all(office_);
  std::filesystem::create_directory(office_);
  missing_ = BuildSamplePostOffice(office_, plan, root_key_file_);
  return missing_.empty();
}

bool ToolTest::EngineTellsAMissingDirectory() {
  Session* session = CreateSession(temp_.File("none").c_str());
  // Nothing creates "none", so this log-in has to fail; the session is deleted before the code is
  // judged, which covers both returns.
  const EngineError code = LoginSession(session, "Nobody", "");
  DeleteSession(session);
  if (code == err::kCantOpenDatabase) return true;
  missing_ = "a log-in on a missing directory answered " + std::to_string(code) + ", not -15";
  return false;
}

ToolCall ToolTest::Call(const std::string& program, const std::vector<std::string>& args,
                        const std::string& input) const {
  ToolCall call;
  call.program = program;
  call.args = args;
  call.input = input;
  call.root_key_file = root_key_file_;
  // Drive X is the directory above the post office, so X:\PO reaches office_.
  call.env = {"DOSDRIVE_X=" + temp_.path()};
  return call;
}

ToolOutput ToolTest::Run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         std::vector<std::string> env) const {
  ToolCall call = Call(program, args, input);
  call.env.insert(call.env.end(), env.begin(), env.end());
  return RunToolProcess(call);
}

}  // namespace po::test
