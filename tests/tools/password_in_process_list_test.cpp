// A password given on the command line is not left readable in the process
// list while the tool runs, whatever layout of the words brought it.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The arguments after the program's name, as /proc shows them: split at
// the zeros, the zeros the wipe left at the end dropped.
std::vector<std::string> ArgumentsShown(const std::string& cmdline) {
  const std::string text = cmdline.substr(0, cmdline.find_last_not_of('\0') + 1);
  std::vector<std::string> args;
  std::istringstream in(text);
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

struct LayoutCase {
  std::vector<std::string> args;  // "{missing}" is a directory without a post office
  std::vector<std::string> shown;
};

class PasswordInProcessListTest : public ToolTest {
 protected:
  std::vector<std::string> Expand(std::vector<std::string> args) const {
    for (std::string& arg : args) {
      if (const auto at = arg.find("{missing}"); at != std::string::npos) arg.replace(at, 9, temp_.File("none"));
    }
    return args;
  }
};

TEST_F(PasswordInProcessListTest, NoLayoutLeavesThePasswordInView) {
  PO_NEED_SESSIONS_OR_SKIP();
  const LayoutCase every_tool[] = {
      {{"/NGarcia, Elena", "/Pwinter42", "/D{missing}"}, {"/NGarcia, Elena", "/P", "/D{missing}"}},
      {{"-nGarcia", "-pwinter42", "-d{missing}"}, {"-nGarcia", "-p", "-d{missing}"}},
      {{"\"/Pwinter42\"", "/NGarcia", "/D{missing}"}, {"\"/P", "/NGarcia", "/D{missing}"}},
  };
  // Name, password and directory as words: the password is the word before
  // the directory.
  const LayoutCase without_extra_word[] = {
      {{"Garcia", "winter42", "X:\\NONE"}, {"Garcia", "", "X:\\NONE"}},
      {{"Garcia,", "Elena", "winter42", "X:\\NONE"}, {"Garcia,", "Elena", "", "X:\\NONE"}},
  };
  // With a list title last the password moves one word on; typed without
  // the title, the log-in moves the words back and the word before the
  // directory is the password after all. Both are taken out.
  const LayoutCase with_extra_word[] = {
      {{"Garcia", "winter42", "X:\\NONE", "LUNCH"}, {"Garcia", "", "", "LUNCH"}},
      {{"Garcia,", "Elena", "winter42", "X:\\NONE", "LUNCH"}, {"Garcia,", "Elena", "", "", "LUNCH"}},
      {{"Garcia", "winter42", "X:\\NONE"}, {"Garcia", "", "X:\\NONE"}},
      // (Read as they stand, "Elena" is the password and "winter42" the directory.)
      {{"Garcia,", "Elena", "winter42", "X:\\NONE"}, {"Garcia,", "", "", "X:\\NONE"}},
      {{"/NGarcia", "/Pwinter42", "/D{missing}", "/ROSTERlunch"}, {"/NGarcia", "/P", "/D{missing}", "/ROSTERlunch"}},
  };
  struct Tool {
    const char* program;
    bool extra_word;
  };
  for (const Tool& tool : {Tool{"showbook", false}, Tool{"roster", false}, Tool{"showmine", true}, Tool{"showshrd", true}}) {
    std::vector<LayoutCase> cases(std::begin(every_tool), std::end(every_tool));
    if (tool.extra_word) {
      cases.insert(cases.end(), std::begin(with_extra_word), std::end(with_extra_word));
    } else {
      cases.insert(cases.end(), std::begin(without_extra_word), std::end(without_extra_word));
    }
    for (const LayoutCase& c : cases) {
      const std::vector<std::string> args = Expand(c.args);
      SCOPED_TRACE(std::string(tool.program) + " " + c.args[0] + " " + c.args[1]);
      RunningTool running(Call(tool.program, args));
      // Waiting at the path prompt, long after the command line was read.
      ASSERT_TRUE(running.WaitForError("post office database path: "));
      const std::string cmdline = CommandLineOf(running.pid());
      EXPECT_EQ(cmdline.find("winter"), std::string::npos);
      EXPECT_EQ(ArgumentsShown(cmdline), Expand(c.shown));
      EXPECT_EQ(running.Finish().exit_code, 2);
    }
  }
}

}  // namespace
}  // namespace po::test
