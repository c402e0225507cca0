// The tools' reading of their command line: empty arguments, as a script
// gives for a variable that is empty, change nothing about the others.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/command_line.h"

namespace po {
namespace {

// SHOWBOOK's table, in short: "?", N, P, D, then L, A and BRIEF (4 to 6).
const std::vector<const char*> kPatterns = {"?", "N*", "P*", "D*", "L", "A", "BRIEF"};

struct EmptyArgumentCase {
  std::vector<std::string> args;  // after the program name
  int result;
  const char* name;               // the N value; null when N is not given
  std::string given;              // the own options given, by letter: L, A, B(RIEF)
  std::vector<std::string> words;
};

std::string OwnOptionsGiven(const ParsedCommandLine& parsed) {
  std::string given;
  if (parsed.Given(4)) given += 'L';
  if (parsed.Given(5)) given += 'A';
  if (parsed.Given(6)) given += 'B';
  return given;
}

TEST(EmptyArguments, AreLeftOutAmongOptionsAndPlainWords) {
  const std::vector<std::string> no_words;
  const EmptyArgumentCase cases[] = {
      {{"", "/A", "/NGarcia", "/Pmaple"}, 0, "Garcia", "A", no_words},
      {{"/NGarcia", "", "/Pmaple", "", "/A"}, 0, "Garcia", "A", no_words},
      {{"/NGarcia", "/Pmaple", "/A", ""}, 0, "Garcia", "A", no_words},
      {{"", "", "/L", "/NGarcia", "", "/BRIEF"}, 0, "Garcia", "LB", no_words},
      {{"Garcia", "", "maple", "X:\\PO"}, 0, nullptr, "", {"Garcia", "maple", "X:\\PO"}},
      {{"", "Garcia", "maple", "", "X:\\PO", "BRIEF", ""}, 0, nullptr, "B", {"Garcia", "maple", "X:\\PO"}},
      {{"", ""}, 0, nullptr, "", no_words},
      // An empty argument is no plain word: an option after it is no mixed format,
      {{"", "/NGarcia"}, 0, "Garcia", "", no_words},
      // but one after a real word still is.
      {{"Garcia", "", "/Pmaple"}, 2, nullptr, "", {"Garcia"}},
  };
  for (const EmptyArgumentCase& c : cases) {
    std::vector<std::string> storage = {"showbook"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string trace;
    for (const std::string& arg : c.args) trace += "[" + arg + "]";
    SCOPED_TRACE(trace);

    const ParsedCommandLine parsed = ParseToolCommandLine(static_cast<int>(storage.size()), argv.data(), kPatterns);
    EXPECT_EQ(parsed.result, c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(parsed.Given(1), c.name != nullptr);
    if (c.name != nullptr) {
      ASSERT_NE(parsed.Value(1), nullptr);
      EXPECT_EQ(*parsed.Value(1), c.name);
    }
    EXPECT_EQ(OwnOptionsGiven(parsed), c.given);
    EXPECT_EQ(parsed.words, c.words);
    // The argument memory handed back for the password wipe is the
    // non-empty arguments', each in its own group.
    std::size_t non_empty = 0;
    for (const std::string& arg : c.args) non_empty += arg.empty() ? 0 : 1;
    EXPECT_EQ(parsed.word_arguments.size() + parsed.option_arguments.size(), non_empty);
    for (std::size_t i = 0; i < parsed.words.size(); ++i) EXPECT_EQ(parsed.word_arguments[i], parsed.words[i]);
    for (const char* option : parsed.option_arguments) EXPECT_NE(option[0], '\0');
  }
}

}  // namespace
}  // namespace po
