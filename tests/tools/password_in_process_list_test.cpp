// A password given on the command line is not left readable in the process
// list while the tool runs.

#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// The process's argument memory, as `ps` shows it to every local user.
std::string CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PasswordInProcessListTest : public ToolTest {};

TEST_F(PasswordInProcessListTest, IsOverwrittenOnceParsed) {
  PO_NEED_SESSIONS_OR_SKIP();
  const std::vector<std::string> forms[] = {
      {"/NGarcia, Elena", "/Pwinter42", "/D" + temp_.File("none")},
      {"-nGarcia", "-pwinter42", "-d" + temp_.File("none")},
      {"Garcia", "winter42", "X:\\NONE"},
  };
  for (const std::vector<std::string>& args : forms) {
    SCOPED_TRACE(args[1]);
    RunningTool tool(Call("showbook", args));
    // Waiting at the path prompt, long after the command line was read.
    ASSERT_TRUE(tool.WaitForError("post office database path: "));
    const std::string shown = CommandLineOf(tool.pid());
    EXPECT_EQ(shown.find("winter42"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Garcia"), std::string::npos) << shown;
    EXPECT_EQ(tool.Finish().exit_code, 2);
  }
}

}  // namespace
}  // namespace po::test
