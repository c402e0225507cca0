/*
 * Feeds argument lists and configuration lines to the option parser and checks the result code,
 * the records, and the arguments that remain. A record belongs to the table pattern at the same
 * index. The parser removes the arguments it has used by shortening argc and argv in place, so a
 * vector serves for one parse. ParseCommandLine does a whole parse and sizes the records itself;
 * ParseOptions works on records allocated beforehand, which lets a configuration pass and a
 * command line pass build on each other.
 */
#include "console/option_parser.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace po {
namespace {

// An argument vector as main receives it: mutable entries, a null at the end.
class ArgVector {
 public:
  // The program name goes in before any pointer is taken, because the insertion moves the strings
  // and would leave earlier pointers dangling. For the same reason storage_ must not change
  // afterwards, and a copy of this object would still point into the original's strings.
  explicit ArgVector(std::vector<std::string> args) : storage_(std::move(args)) {
    storage_.insert(storage_.begin(), "prog");
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    argc = static_cast<int>(storage_.size());
  }
  char** argv() { return pointers_.data(); }
  // The entries after the program, as the parser left them.
  std::vector<std::string> Left() const {
    // Reads argc after the parse, so only arguments that the parser did not use are listed.
    std::vector<std::string> left;
    for (int i = 1; i < argc; ++i) left.emplace_back(pointers_[static_cast<std::size_t>(i)]);
    return left;
  }
  // The null has to move up with the shortened list, as main's convention argv[argc] == nullptr
  // still holds for later readers.
  bool NullTerminated() const { return pointers_[static_cast<std::size_t>(argc)] == nullptr; }

  // Public and mutable because the parser takes it by reference and lowers it.
  int argc;

 private:
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// A tool's table: the four common patterns and PRUNEBOX's own.
constexpr const char* kToolTable[] = {"?", "N*", "P*", "D*", "ARCHIVE/*", "AUTO"};
enum { kHelp, kName, kPassword, kDirectory, kArchive, kAuto };

std::vector<std::string> Texts(const OptionRecord& record) {
  std::vector<std::string> texts;
  for (const auto& v : record.values) texts.push_back(v.text);
  return texts;
}

// One row of the table test; left is what must remain after the program name, and check looks into
// the records.
struct ParseCase {
  const char* what;
  std::vector<std::string> args;
  std::int16_t result;
  std::vector<std::string> left;
  std::function<void(const std::vector<OptionRecord>&)> check;
};

// Covers how the argument list is read. Options before plain words make later words be matched by
// key, so "Nann" after "/AUTO" gives N the value "ann" and "john" is an error. A plain word before
// a prefixed option is a mixed format, and then nothing is taken from the list.
TEST(ParseCommandLine, EdgeCases) {
  using R = std::vector<OptionRecord>;
  // Longer than the 127 characters kept of a value. One check below captures it by reference, so
  // it must outlive the loop over the cases.
  const std::string long_value(200, 'x');
  const ParseCase cases[] = {
      {"N with nothing glued, then a word of another letter", {"/n", "john"}, option_result::kInvalidCommand,
       {"john"},
       [](const R& r) {
         EXPECT_EQ(r[kName].state, kOptionOnCommandLine);
         // With nothing glued on, N* still gets a value, an empty one, while ARCHIVE without a
         // slash gets none and first_value() is null. The assertion leaves only this lambda and
         // guards the dereference after it.
         ASSERT_NE(r[kName].first_value(), nullptr);
         EXPECT_EQ(r[kName].first_value()->text, "");
       }},
      {"a plain word, then an option", {"john", "/Psecret"}, option_result::kMixedFormat, {"john", "/Psecret"},
       [](const R& r) { EXPECT_FALSE(r[kPassword].given()); }},
      {"three plain words", {"john", "secret", "M:\\TWDATA"}, option_result::kOk,
       {"john", "secret", "M:\\TWDATA"},
       [](const R& r) {
         for (const auto& record : r) EXPECT_EQ(record.state, kOptionNotGiven);
       }},
      {"a plain word, then AUTO", {"old.twa", "AUTO"}, option_result::kOk, {"old.twa"},
       [](const R& r) {
         // AUTO is recognised here without a prefix and removed, while the plain word stays for
         // the caller.
         EXPECT_EQ(r[kAuto].state, kOptionOnCommandLine);
         EXPECT_FALSE(r[kName].given());
       }},
      {"ARCHIVE with two values in one token", {"/ARCHIVE/first/second"}, option_result::kOk, {},
       [](const R& r) {
         // Each slash starts another value, and ARCHIVE collects them all, whereas a second /N
         // replaces the first. Both values carry bit 1 because the star is the pattern's only
         // sub-field.
         ASSERT_EQ(Texts(r[kArchive]), (std::vector<std::string>{"first", "second"}));
         EXPECT_EQ(r[kArchive].values[0].field_bit, 1u);
         EXPECT_EQ(r[kArchive].values[1].field_bit, 1u);
         EXPECT_EQ(r[kArchive].sub_fields, 1u);
       }},
      {"N given twice", {"/Nann", "/Nbob"}, option_result::kOk, {},
       [](const R& r) { EXPECT_EQ(Texts(r[kName]), std::vector<std::string>{"bob"}); }},
      {"a value of 200 characters", {"/N" + long_value}, option_result::kOk, {},
       [&](const R& r) { EXPECT_EQ(r[kName].first_value()->text, long_value.substr(0, 127)); }},
      {"a quoted two-word name", {"/NJohn Smith", "/Psecret"}, option_result::kOk, {},
       [](const R& r) {
         EXPECT_EQ(r[kName].first_value()->text, "John Smith");
         EXPECT_EQ(r[kPassword].first_value()->text, "secret");
       }},
      {"ARCHIVE without a value", {"/ARCHIVE"}, option_result::kOk, {},
       [](const R& r) {
         EXPECT_EQ(r[kArchive].state, kOptionOnCommandLine);
         EXPECT_EQ(r[kArchive].first_value(), nullptr);
       }},
      {"a bare prefix", {"/Nann", "/"}, option_result::kInvalidCommand, {"/"},
       [](const R& r) { EXPECT_EQ(r[kName].first_value()->text, "ann"); }},
      {"an unknown option among known ones", {"/Nann", "/XYZ", "/Pbob"}, option_result::kInvalidCommand,
       {"/XYZ"},
       [](const R& r) {
         // An unknown option does not stop the parse: /Pbob after it is still stored, and only
         // /XYZ remains in the list.
         EXPECT_EQ(r[kName].first_value()->text, "ann");
         EXPECT_EQ(r[kPassword].first_value()->text, "bob");
       }},
      {"option mode reads a plain word by its key", {"/AUTO", "Nann"}, option_result::kOk, {},
       [](const R& r) { EXPECT_EQ(r[kName].first_value()->text, "ann"); }},
      {"dash prefix and lower case", {"-nann", "-archive/x", "-auto"}, option_result::kOk, {},
       [](const R& r) {
         // Keys match in either case; the value keeps the case it was typed in.
         EXPECT_EQ(r[kName].first_value()->text, "ann");
         EXPECT_EQ(r[kArchive].first_value()->text, "x");
         EXPECT_TRUE(r[kAuto].given());
       }},
      {"a one-letter key keeps slashes in its value", {"/D/srv/mail/TWDATA", "/Psecret"}, option_result::kOk, {},
       [](const R& r) {
         EXPECT_EQ(r[kDirectory].first_value()->text, "/srv/mail/TWDATA");
         EXPECT_EQ(r[kPassword].first_value()->text, "secret");
       }},
      {"a quoted sub-field value with a blank", {"/ARCHIVE/old mail.twa", "/AUTO"}, option_result::kOk, {},
       [](const R& r) {
         EXPECT_EQ(Texts(r[kArchive]), std::vector<std::string>{"old mail.twa"});
         EXPECT_TRUE(r[kAuto].given());
       }},
      {"double quotes inside a value", {"/Nsay \"hi\""}, option_result::kOk, {},
       [](const R& r) { EXPECT_EQ(r[kName].first_value()->text, "say \"hi\""); }},
      {"trailing blanks of a value are dropped", {"/Nann  "}, option_result::kOk, {},
       [](const R& r) { EXPECT_EQ(r[kName].first_value()->text, "ann"); }},
      {"AUTO followed by a slash is no option", {"/AUTO/x"}, option_result::kInvalidCommand, {"/AUTO/x"},
       [](const R& r) { EXPECT_FALSE(r[kAuto].given()); }},
      {"help", {"/?", "/Nann"}, option_result::kOk, {},
       [](const R& r) { EXPECT_TRUE(r[kHelp].given()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArgVector args(c.args);
    std::vector<OptionRecord> records;
    EXPECT_EQ(ParseCommandLine(args.argc, args.argv(), &records, kToolTable), c.result);
    EXPECT_EQ(args.Left(), c.left);
    EXPECT_TRUE(args.NullTerminated());
    // The checks index the records by the enum, so a vector of another size has to end the test
    // before they run.
    ASSERT_EQ(records.size(), std::size(kToolTable));
    c.check(records);
  }
}

// Sub-fields are numbered by their place in the pattern, the first being bit 1, the second bit 2.
TEST(ParseCommandLine, SubFieldsByNameAndValue) {
  constexpr const char* table[] = {"SORT/DATE/SIZE", "OPT/NAME/*", "R*", "ROSTER*"};
  struct Case {
    std::vector<std::string> args;
    std::int16_t result;
    std::function<void(const std::vector<OptionRecord>&)> check;
  } cases[] = {
      {{"/sort/size/date"}, option_result::kOk,
       [](const auto& r) {
         // DATE is 1 and SIZE is 2, so naming both gives 3 in whatever order they come; named
         // sub-fields store no value.
         EXPECT_EQ(r[0].sub_fields, 3u);
         EXPECT_TRUE(r[0].values.empty());
       }},
      {{"/SORT/NAME"}, option_result::kInvalidCommand, [](const auto& r) { EXPECT_EQ(r[0].sub_fields, 0u); }},
      // A value takes the bit of the named sub-field before it.
      {{"/OPT/NAME/foo"}, option_result::kOk,
       [](const auto& r) {
         // NAME sets bit 1 and the star bit 2, together 3. Without NAME, as in /OPT/bar, the value
         // carries the star's own bit 2.
         EXPECT_EQ(r[1].sub_fields, 3u);
         ASSERT_EQ(r[1].values.size(), 1u);
         EXPECT_EQ(r[1].values[0].text, "foo");
         EXPECT_EQ(r[1].values[0].field_bit, 1u);
       }},
      {{"/OPT/bar"}, option_result::kOk,
       [](const auto& r) { EXPECT_EQ(r[1].values.at(0).field_bit, 2u); }},
      // The longest key wins.
      {{"/ROSTERstaff", "/Rxyz"}, option_result::kOk,
       [](const auto& r) {
         // R* stands earlier in the table and would also fit, with the value "OSTERstaff"; the
         // length of the key decides, not the table order.
         EXPECT_EQ(r[3].first_value()->text, "staff");
         EXPECT_EQ(r[2].first_value()->text, "xyz");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ArgVector args(c.args);
    std::vector<OptionRecord> records;
    EXPECT_EQ(ParseCommandLine(args.argc, args.argv(), &records, table), c.result);
    c.check(records);
  }
}

// A Linux argument list can be far longer than a DOS command tail.
TEST(ParseCommandLine, LongArgumentLists) {
  // The words come to over 9000 characters. AUTO stands behind them all, so it is found only if
  // the whole list is read, and it alone must be removed.
  std::vector<std::string> words;
  for (int i = 0; i < 200; ++i) words.push_back("word" + std::to_string(i) + std::string(40, 'w'));
  std::vector<std::string> with_auto = words;
  with_auto.push_back("AUTO");
  ArgVector plain(with_auto);
  std::vector<OptionRecord> records;
  EXPECT_EQ(ParseCommandLine(plain.argc, plain.argv(), &records, kToolTable), option_result::kOk);
  EXPECT_EQ(plain.Left(), words);
  EXPECT_TRUE(records[kAuto].given());

  // Here one record has to gather 150 values in their order, and /Nlast at the end shows that
  // nothing was cut off.
  std::vector<std::string> options;
  std::vector<std::string> expected;
  for (int i = 0; i < 150; ++i) {
    expected.push_back("value" + std::to_string(i) + std::string(30, 'v'));
    options.push_back("/ARCHIVE/" + expected.back());
  }
  options.push_back("/Nlast");
  ArgVector many(options);
  EXPECT_EQ(ParseCommandLine(many.argc, many.argv(), &records, kToolTable), option_result::kOk);
  EXPECT_EQ(Texts(records[kArchive]), expected);
  EXPECT_EQ(records[kName].first_value()->text, "last");
  EXPECT_EQ(many.argc, 1);
}

// The count includes the program name, which is left out of the line. A blank puts quotes around
// the argument and a quote inside it gets a backslash; a quote at the start, or one already behind
// a backslash, passes unchanged.
TEST(JoinArguments, QuotesWhatTheParserMustKeepWhole) {
  const char* argv[] = {"prog", "a", "b c", "x\"y", "\"q", "p\\\"r", nullptr};
  EXPECT_EQ(JoinArguments(6, argv), "a \"b c\" x\\\"y \"q p\\\"r");
  EXPECT_EQ(JoinArguments(1, argv), "");
}

TEST(ParseOptions, ConfigurationThenCommandLine) {
  std::vector<OptionRecord> records;
  ASSERT_TRUE(AllocOptionRecords(std::size(kToolTable), &records));
  // A configuration line has no argument vector behind it, hence a count of 0 and a null argv.
  int none = 0;
  EXPECT_EQ(ParseOptions("/ARCHIVE/\"old dir\" /AUTO", records, kToolTable, none, nullptr,
                         OptionMode::kConfiguration),
            option_result::kOk);
  EXPECT_EQ(records[kArchive].state, kOptionInConfiguration);
  EXPECT_EQ(Texts(records[kArchive]), std::vector<std::string>{"old dir"});

  ArgVector args({"/ARCHIVE/new", "/ARCHIVE/newer"});
  // The line has to be joined before the parse, which then removes the used entries from the same
  // vector.
  std::string line = JoinArguments(args.argc, args.argv());
  EXPECT_EQ(ParseOptions(line, records, kToolTable, args.argc, args.argv(), OptionMode::kCommandLine),
            option_result::kOk);
  // The command line replaces what the configuration gave, then adds to it.
  EXPECT_EQ(records[kArchive].state, kOptionOnCommandLine);
  EXPECT_EQ(Texts(records[kArchive]), (std::vector<std::string>{"new", "newer"}));
  // Replacement goes option by option: AUTO is not on the command line, so it keeps its
  // configuration state.
  EXPECT_EQ(records[kAuto].state, kOptionInConfiguration);
  EXPECT_EQ(args.argc, 1);
}

// A configuration line may hold known options only. A plain word fails even after a good option,
// and an unknown option gives kInvalidFormat here, where the command line gives kInvalidCommand.
TEST(ParseOptions, ConfigurationRejectsPlainWords) {
  for (const char* line : {"word", "/AUTO word", "/BOGUS"}) {
    SCOPED_TRACE(line);
    std::vector<OptionRecord> records;
    ASSERT_TRUE(AllocOptionRecords(std::size(kToolTable), &records));
    int none = 0;
    EXPECT_EQ(ParseOptions(line, records, kToolTable, none, nullptr, OptionMode::kConfiguration),
              option_result::kInvalidFormat);
    EXPECT_EQ(none, 0);
  }
}

}  // namespace
}  // namespace po
