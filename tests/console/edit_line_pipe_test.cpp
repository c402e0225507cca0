// The field editor with standard input on a pipe: the standard console is
// then in line mode.

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "console/edit_line.h"
#include "platform/console.h"
#include "tests/support/pty_terminal.h"

namespace po {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
  return text;
}

struct PipeRun {
  std::string report;  // one "result|text" line per field
  std::string output;  // what reached standard output
};

// Runs `fields` fields in a child whose standard input holds `input` and
// whose standard output is captured.
PipeRun EditOverPipe(const std::string& input, int fields, int max = 30) {
  int in[2], out[2], report[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(report), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    close(report[0]);
    setenv("LC_ALL", "C.UTF-8", 1);
    auto console = MakeStandardConsole();
    std::string lines = console->Interactive() ? "interactive\n" : "";
    for (int k = 0; k < fields; ++k) {
      char buffer[128] = "";
      std::int16_t result = EditLine(*console, buffer, 20, max, k % 2 == 1);
      lines += std::to_string(result) + "|" + buffer + "\n";
    }
    test::WriteAll(report[1], lines);
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  close(report[1]);
  test::WriteAll(in[1], input);
  close(in[1]);
  PipeRun run;
  run.report = ReadAll(report[0]);
  run.output = ReadAll(out[0]);
  close(report[0]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return run;
}

TEST(EditLineOverPipe, EachFieldTakesOneLine) {
  PipeRun run = EditOverPipe("john smith  \r\nsecret\n\n" + std::string(40, 'x') + "\nM\xC3\xBCller", 5);
  EXPECT_EQ(run.report,
            "11|john smith\n"
            "7|secret\n"
            "0|\n"
            "-3|\n"  // longer than the field: refused, not cut
            "7|M\x81ller\n");
  EXPECT_EQ(run.output, "");  // nothing is echoed
}

TEST(EditLineOverPipe, EndOfInputIsEscape) {
  EXPECT_EQ(EditOverPipe("", 1).report, "-2|\n");
  EXPECT_EQ(EditOverPipe("last", 3).report, "5|last\n-2|\n-2|\n");
}

}  // namespace
}  // namespace po
