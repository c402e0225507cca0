// SHELVER's option parse over the configuration value and the command line,
// and the wiping of passwords out of the argument memory.

#include "archiver/command_options.h"

#include <cstring>

#include <gtest/gtest.h>

#include "archiver/ini_file.h"

namespace po::archiver {
namespace {

// An argument vector laid out end to end, as the system hands it over.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& args) {
    // The text is finished before any pointer is taken, because appending can move the string's
    // memory. For "a" and "bc" the area is a, 0, b, c, 0 and the pointers stand at 0 and 2.
    for (const std::string& arg : args) area_ += arg + '\0';
    std::size_t at = 0;
    for (const std::string& arg : args) {
      pointers_.push_back(area_.data() + at);
      at += arg.size() + 1;
    }
    // As with a real argv, the entry at argc is null; argc() leaves it out of its count.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  char** argv() { return pointers_.data(); }
  const std::string& area() const { return area_; }

 private:
  // pointers_ points into this text, so it must not grow after the constructor, and a copied
  // object would still point into the first one.
  std::string area_;
  std::vector<char*> pointers_;
};

struct Parsed {
  std::int16_t result;
  std::vector<OptionRecord> records;
  // What is left in the argument vector after the parse, without the program name.
  std::vector<std::string> words;
};

// Runs one parse with `cmd` as the configuration's CMD value and `args` as the command line, with
// the program name put in front as argument 0.
Parsed Parse(const std::string& cmd, const std::vector<std::string>& args) {
  IniFile ini;
  ini.SetText("[]\nCMD=" + cmd + "\n");
  std::vector<std::string> all = {"shelver"};
  all.insert(all.end(), args.begin(), args.end());
  Arguments arguments(all);
  // A variable of its own, because the parse lowers it as it takes options out of the vector. With
  // the single argument /ARCHIVE/D:\ARGS it goes from 2 to 1, and the loop below finds no words.
  int argc = arguments.argc();
  Parsed parsed;
  parsed.result = ParseCommandOptions(argc, arguments.argv(), ini, "", &parsed.records);
  for (int i = 1; i < argc; ++i) parsed.words.emplace_back(arguments.argv()[i]);
  return parsed;
}

TEST(ShelverOptionsTest, CommandLineOverridesTheConfiguration) {
  Parsed both = Parse("/ARCHIVE/C:\\FROMINI /FOLDERS", {"/ARCHIVE/D:\\ARGS"});
  ASSERT_EQ(both.result, option_result::kOk);
  // One value, not two: the command line's value replaces the configured one instead of being
  // added to it. /FOLDERS, given only in the configuration, stays in force.
  ASSERT_EQ(both.records[kArchiveOption].values.size(), 1u);
  EXPECT_EQ(both.records[kArchiveOption].values[0].text, "D:\\ARGS");
  EXPECT_EQ(both.records[kArchiveOption].state, kOptionOnCommandLine);
  EXPECT_EQ(both.records[kAllFoldersOption].state, kOptionInConfiguration);
  EXPECT_TRUE(both.words.empty());
  Parsed ini_only = Parse("/ARCHIVE/C:\\FROMINI", {});
  ASSERT_EQ(ini_only.result, option_result::kOk);
  EXPECT_EQ(ini_only.records[kArchiveOption].values[0].text, "C:\\FROMINI");
}

TEST(ShelverOptionsTest, ResultsOfEachSource) {
  struct Case {
    std::string cmd;
    std::vector<std::string> args;
    std::int16_t result;
  };
  // The same unknown /XYZ is an invalid format in the configuration but an invalid command on the
  // command line. When both sources are wrong, the configuration's result wins, as the fifth row
  // shows. Bare words are fine by themselves and only fail when mixed with options.
  for (const Case& c : {Case{"plainword", {}, option_result::kInvalidFormat},
                        Case{"/XYZ", {"/FOLDERS"}, option_result::kInvalidFormat},
                        Case{"", {"/XYZ"}, option_result::kInvalidCommand},
                        Case{"", {"word", "/FOLDERS"}, option_result::kMixedFormat},
                        Case{"plainword", {"/XYZ"}, option_result::kInvalidFormat},
                        Case{"", {"a", "b", "c"}, option_result::kOk}}) {
    EXPECT_EQ(Parse(c.cmd, c.args).result, c.result) << c.cmd;
  }
}

TEST(ShelverOptionsTest, UsageAndIndexes) {
  EXPECT_EQ(OptionErrorText(option_result::kInvalidFormat), "invalid command format\n");
  EXPECT_EQ(OptionErrorText(option_result::kMixedFormat), "invalid mixed format\n");
  EXPECT_EQ(OptionErrorText(option_result::kNoMemory), "error allocation\n");
  EXPECT_EQ(OptionErrorText(option_result::kInvalidCommand), "invalid command\n");
  EXPECT_NE(UsageText().find("Displays brief explaination of command-line parameters.\n"), std::string::npos);
  // The 2 stands at indexes 2 and 7, and the first one must be found; 9 is not in the table and
  // gives -1.
  const std::uint16_t table[] = {0, 1, 2, 3, 4, 5, 6, 2};
  EXPECT_EQ(IndexOfKey(table, 2), 2);
  EXPECT_EQ(IndexOfKey(table, 6), 6);
  EXPECT_EQ(IndexOfKey(table, 9), -1);
}

TEST(ShelverOptionsTest, PasswordsAndWordsAreWipedFromTheArgumentMemory) {
  Arguments arguments({"shelver", "/Pwinter42", "-psecret", "/NGarcia", "/FOLDERS"});
  Arguments words({"shelver", "Garcia", "winter42", "X:\\PO"});
  std::vector<char*> original(arguments.argv(), arguments.argv() + arguments.argc());
  // With no words passed, only the values of /P and -p are cleared, in either letter case. The
  // option letters stay, and so do /N and /FOLDERS.
  WipeArgumentValues(original, {});
  // The length is given because the text contains zeros: 8 + 11 + 9 + 9 + 9 = 46. /Pwinter42
  // leaves /P and nine zeros, eight wiped characters and its own terminator.
  EXPECT_EQ(arguments.area(), std::string("shelver\0/P\0\0\0\0\0\0\0\0\0-p\0\0\0\0\0\0\0/NGarcia\0/FOLDERS\0", 46));
  std::vector<char*> word_pointers(words.argv(), words.argv() + words.argc());
  // The words start after the program name, which must not be wiped.
  WipeArgumentValues(word_pointers, std::span<char* const>(word_pointers).subspan(1));
  // Offset 8 is just past "shelver" and its zero; from there to the end nothing but zeros may
  // remain.
  EXPECT_EQ(words.area().find_first_not_of('\0', 8), std::string::npos);
}

}  // namespace
}  // namespace po::archiver
