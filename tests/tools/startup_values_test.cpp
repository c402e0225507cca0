// The pure pieces of the start-up: values from plain words, the ROSTER
// search key and the recognition of a password in the argument memory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/common/password_wipe.h"
#include "tools/common/roster_key.h"
#include "tools/common/startup_values.h"

namespace po {
namespace {

// One row of the table: the words as typed, whether the tool takes an extra word, and what each
// value must then be. An empty name or password also means that its "given" flag must stay false.
struct WordsCase {
  std::vector<std::string> words;
  bool extra;
  const char* name;
  const char* password;
  const char* directory;
  const char* extra_word;
  // Index of the password within `words`, -1 when none was given: 3 for Mary Ann Smith tulip
  // X:\PO, since all the words before the password join into the name.
  int password_word;
};

TEST(PlainWords, TakenByPosition) {
  const WordsCase cases[] = {
      {{}, false, "", "", "M:\\TWDATA", "", -1},
      {{"X:\\PO"}, false, "", "", "X:\\PO", "", -1},
      {{"Garcia", "X:\\PO"}, false, "Garcia", "", "X:\\PO", "", -1},
      {{"Garcia", "maple", "X:\\PO"}, false, "Garcia", "maple", "X:\\PO", "", 1},
      {{"Mary", "Ann", "Smith", "tulip", "X:\\PO"}, false, "Mary Ann Smith", "tulip", "X:\\PO", "", 3},
      // With an extra word the last word is it, and the others move up one.
      {{}, true, "", "", "M:\\TWDATA", "", -1},
      {{"LUNCH"}, true, "", "", "", "LUNCH", -1},
      {{"X:\\PO", "LUNCH"}, true, "", "", "X:\\PO", "LUNCH", -1},
      {{"Brown", "X:\\PO", "LUNCH"}, true, "Brown", "", "X:\\PO", "LUNCH", -1},
      {{"Brown", "oak", "X:\\PO", "LUNCH"}, true, "Brown", "oak", "X:\\PO", "LUNCH", 1},
      {{"Robert", "Brown", "oak", "X:\\PO", "Lunch"}, true, "Robert Brown", "oak", "X:\\PO", "Lunch", 2},
  };
  for (const WordsCase& c : cases) {
    const std::vector<std::string>& words = c.words;
    ToolTable table;
    // A capacity above zero is what makes the last word the extra one. LUNCH alone then leaves the
    // directory empty, while no words at all still give the default directory.
    table.extra_word_capacity = c.extra ? 127 : 0;
    LoginValues values;
    const int password_word = TakePlainWords(words, table, &values);
    SCOPED_TRACE(std::to_string(c.words.size()) + (c.extra ? " words with extra" : " words"));
    EXPECT_EQ(values.name, c.name);
    EXPECT_EQ(values.password, c.password);
    EXPECT_EQ(values.directory, c.directory);
    EXPECT_EQ(values.extra_word, c.extra_word);
    EXPECT_EQ(password_word, c.password_word);
    EXPECT_EQ(values.name_given, *c.name != '\0');
    EXPECT_EQ(values.password_given, *c.password != '\0');
  }
}

// Name and password of 200 characters are each cut to 127, and joining more to a name that is
// already full must not lengthen it.
TEST(PlainWords, ValuesKeepWithinTheirBuffers) {
  std::string long_name(200, 'n');
  std::string long_password(200, 'p');
  std::string directory = "X:\\PO";
  const std::vector<std::string> words = {long_name, long_password, directory};
  LoginValues values;
  TakePlainWords(words, ToolTable{}, &values);
  EXPECT_EQ(values.name, std::string(127, 'n'));
  EXPECT_EQ(values.password, std::string(127, 'p'));
  values.JoinToName("more");
  EXPECT_EQ(values.name.size(), 127u);
}

// The last word moves to the front with a comma after it; a text that already has its comma, a
// single word and an empty text come back unchanged.
TEST(RosterKey, LastNameFirst) {
  EXPECT_EQ(RosterSearchKey("Mary Smith"), "Smith, Mary");
  EXPECT_EQ(RosterSearchKey("Mary Ann Smith"), "Smith, Mary Ann");
  EXPECT_EQ(RosterSearchKey("Smith, Mary Ann"), "Smith, Mary Ann");
  EXPECT_EQ(RosterSearchKey("Smith,Mary"), "Smith,Mary");
  EXPECT_EQ(RosterSearchKey("Smith"), "Smith");
  EXPECT_EQ(RosterSearchKey(" Smith"), " Smith");  // the blank before the first character does not split
  EXPECT_EQ(RosterSearchKey(""), "");
}

TEST(PasswordWipe, RecognisesThePasswordOptionOnly) {
  const std::vector<const char*> patterns = {"?", "N*", "P*", "D*", "L", "R", "P", "PREFIX/*", "BRIEF"};
  for (const char* argument : {"/Psecret", "-psecret", "Psecret", "\"/Psecret word\"", "/P\"quoted\"", "/Psecret/x"}) {
    EXPECT_TRUE(IsPasswordOption(argument, patterns)) << argument;
  }
  for (const char* argument : {"/P", "/PREFIX/Sales", "/Nsecret", "/Dpath", "/BRIEF", "/L"}) {
    EXPECT_FALSE(IsPasswordOption(argument, patterns)) << argument;
  }
}

// An argument area as the system lays it out: the texts end to end.
struct ArgumentArea {
  explicit ArgumentArea(const std::vector<std::string>& args) {
    for (const std::string& arg : args) bytes.append(arg).push_back('\0');
    // The pointers are taken in a second pass, because appending can move the string's buffer.
    // Each step skips one text and its terminating null.
    for (std::size_t at = 0; at < bytes.size(); at += std::strlen(bytes.data() + at) + 1) {
      argv.push_back(bytes.data() + at);
    }
  }
  std::string bytes;
  // Points into `bytes`, so that string must not grow, and the area must not be copied, once these
  // are set.
  std::vector<char*> argv;
};

TEST(PasswordWipe, TakesThePasswordOutWithoutLeavingItsLength) {
  using namespace std::string_literals;
  ArgumentArea area({"showmine", "/NBrown", "/Psecret", "-pother", "/Dpath"});
  ParsedCommandLine parsed;
  // These are the same pointers as in argv, not copies of the texts, so the wipe works on the
  // argument memory itself.
  parsed.option_arguments = {area.argv[1], area.argv[2], area.argv[3], area.argv[4]};
  WipePasswordArguments(5, area.argv.data(), parsed, {"?", "N*", "P*", "D*"}, {});
  // /Psecret loses 6 characters and -pother 5, so the later texts move down and 11 nulls fill the
  // end. The s suffix keeps the nulls inside the literal, where a plain C string would end at the
  // first.
  EXPECT_EQ(area.bytes, "showmine\0/NBrown\0/P\0-p\0/Dpath\0"s + std::string(11, '\0'));
  // The argv pointers must follow the moved texts: /Dpath now starts 11 bytes earlier.
  const std::vector<std::string> now(area.argv.begin(), area.argv.end());
  EXPECT_EQ(now, (std::vector<std::string>{"showmine", "/NBrown", "/P", "-p", "/Dpath"}));

  // Words: every index given is emptied, the others move down over it.
  ArgumentArea words({"showmine", "Brown", "oak", "X:\\PO", "LUNCH"});
  ParsedCommandLine plain;
  plain.words = {"Brown", "oak", "X:\\PO", "LUNCH"};
  plain.word_arguments = {words.argv[1], words.argv[2], words.argv[3], words.argv[4]};
  // The 1 counts within `words`, not argv, so it names oak, which is argv[2].
  WipePasswordArguments(5, words.argv.data(), plain, {"?", "N*", "P*", "D*"}, {1});
  // The emptied word keeps its own null, hence two in a row after Brown; the 3 characters of oak
  // become nulls at the end.
  EXPECT_EQ(words.bytes, "showmine\0Brown\0\0X:\\PO\0LUNCH\0"s + std::string(3, '\0'));
}

// Here each argument has its own buffer, so no text can move down over another.
TEST(PasswordWipe, ArgumentsApartAreZeroedInPlace) {
  using namespace std::string_literals;
  std::string program = "roster";
  std::string option = "/Psecret";
  std::string name = "/NBrown";
  std::vector<char*> argv = {program.data(), name.data(), option.data()};
  ParsedCommandLine parsed;
  parsed.option_arguments = {name.data(), option.data()};
  WipePasswordArguments(3, argv.data(), parsed, {"?", "N*", "P*", "D*"}, {});
  // The string keeps its size of 8: the two characters of the option, then 6 nulls over the
  // password.
  EXPECT_EQ(option, "/P\0\0\0\0\0\0"s);
  EXPECT_EQ(name, "/NBrown");
}

}  // namespace
}  // namespace po
