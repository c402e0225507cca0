/*
 * Feeds a line console from a pipe instead of a terminal and checks what it makes of the bytes.
 * Each test fills the pipe completely, closes the writing end and then reads lines or keys until
 * the input ends.
 */
#include "platform/line_console.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_variable.h"

namespace po {
namespace {

// The read end of a pipe that holds `bytes` and then ends.
class PipeInput {
 public:
  // The bytes are written before anyone reads, so they must fit in the pipe's buffer or the write
  // would block. EXPECT is used because a fatal ASSERT cannot return from a constructor.
  explicit PipeInput(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_ = fds[0];
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Without this close the reader would wait for more input instead of seeing the end.
    close(fds[1]);
  }
  ~PipeInput() { close(read_); }
  int fd() const { return read_; }

 private:
  int read_;
};

TEST(LineConsole, ReadsLinesUntilTheInputEnds) {
  test::ScopedVariable locale("LC_ALL", "C");
  // The 100 bytes over the limit are dropped up to the line end, so the next line read is "last"
  // and not the leftover.
  std::string huge(LineConsole::kMaxLine + 100, 'h');
  PipeInput input("first\r\nsecond\n\n" + huge + "\nlast");
  LineConsole console(input.fd());
  EXPECT_FALSE(console.Interactive());
  std::string line;
  for (const std::string& expected :
       std::vector<std::string>{"first", "second", "", std::string(LineConsole::kMaxLine, 'h'), "last"}) {
    ASSERT_TRUE(console.ReadLine(&line));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(console.ReadLine(&line));
  EXPECT_EQ(console.ReadKey(), CharKey(keys::kEscape));
}

TEST(LineConsole, TypedUtf8BecomesCodePageBytes) {
  test::ScopedVariable locale("LC_ALL", "C.UTF-8");
  // Keeps a code page set in the environment from changing the expected byte.
  test::ScopedVariable code_page("DOSCODEPAGE", std::nullopt);
  PipeInput input("M\xC3\xBCller\n");
  LineConsole console(input.fd());
  std::string line;
  ASSERT_TRUE(console.ReadLine(&line));
  EXPECT_EQ(line, "M\x81ller");
}

TEST(LineConsole, KeysOneByteAtATime) {
  PipeInput input("a\r\nb\n");
  LineConsole console(input.fd());
  // CR LF counts as one Enter, a lone LF as another, and the end of input reads as Escape.
  for (Key expected : {CharKey('a'), CharKey(keys::kEnter), CharKey('b'), CharKey(keys::kEnter),
                       CharKey(keys::kEscape)})
    EXPECT_EQ(console.ReadKey(), expected);
}

}  // namespace
}  // namespace po
