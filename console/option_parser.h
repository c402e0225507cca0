#pragma once
// The command-line option parser every program uses. The program hands it
// its arguments and a table of option patterns and gets back one record per
// pattern; recognised options are removed from the argument vector, so that
// only plain words are left to read by position. The parser prints nothing
// and never ends the program.
//
// Patterns:
//   "AUTO", "?"       a bare name, recognised by its whole name;
//   "N*", "ROSTER*"   a key with the value glued to it ("/Njohn");
//   "ARCHIVE/*"       a name followed by '/'-separated fields, each a literal
//                     sub-field name or "*" for a value ("/ARCHIVE/path").
// Names, keys and sub-fields compare ignoring the case of ASCII letters.
// Options begin with '/' or '-'. Options and plain words cannot be mixed:
// the first token of a line decides which the line holds.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace po {

// One value of an option.
struct OptionValue {
  std::string text;             // at most 127 characters
  std::uint32_t field_bit = 0;  // bit of the sub-field it belongs to; 0 for a glued value
};

inline constexpr std::uint16_t kOptionNotGiven = 0;
inline constexpr std::uint16_t kOptionInConfiguration = 1;
inline constexpr std::uint16_t kOptionOnCommandLine = 2;

// What the parse found for one pattern.
struct OptionRecord {
  std::vector<OptionValue> values;  // in the order given
  // Bit n-1 for each sub-field n given (field 0 being the option's name).
  std::uint32_t sub_fields = 0;
  std::uint16_t state = kOptionNotGiven;

  bool given() const { return state != kOptionNotGiven; }
  // Null when the option was given without a value.
  const OptionValue* first_value() const { return values.empty() ? nullptr : &values.front(); }
};

// Result codes; the calling program prints the message for each.
namespace option_result {
inline constexpr std::int16_t kOk = 0;
inline constexpr std::int16_t kInvalidFormat = 1;   // "invalid command format"
inline constexpr std::int16_t kMixedFormat = 2;     // "invalid mixed format"
inline constexpr std::int16_t kNoMemory = 3;        // "error allocation"
inline constexpr std::int16_t kInvalidCommand = 4;  // "invalid command"
}  // namespace option_result

enum class OptionMode {
  // Removes each recognised option from the argument vector; records get
  // state 2, and a record that had state 1 is renewed by sub-field values.
  kCommandLine,
  // For a text that is not the command line (called with an argument count
  // of 0): nothing is removed, records get state 1, and every word that is
  // not an option is an error.
  kConfiguration,
};

using OptionTable = std::span<const char* const>;

// One cleared record per pattern. False when there is no memory for them.
bool AllocOptionRecords(std::size_t count, std::vector<OptionRecord>* records);

// Arguments 1 to argc-1 as one line, separated by single blanks. An argument
// that holds a blank before any double quote is written between double
// quotes, and every double quote of an argument, except at its first
// character, that is not already preceded by a backslash gets one. The line
// grows with the arguments.
std::string JoinArguments(int argc, const char* const* argv);

// The parsing loop over one line. `argc` and `argv` are the argument vector
// the line was joined from (entry 0 the program), changed in place in
// command-line mode; in configuration mode pass a count of 0 and no vector.
// Returns kOk, kInvalidFormat, kMixedFormat or kNoMemory.
std::int16_t ParseOptions(std::string_view line, std::vector<OptionRecord>& records, OptionTable patterns,
                          int& argc, char** argv, OptionMode mode);

// Allocates the records, joins the arguments and parses them in command-line
// mode; a loop result of kInvalidFormat comes back as kInvalidCommand.
// Returns kOk, kMixedFormat, kNoMemory or kInvalidCommand. On return argv
// holds the program and the plain words, still terminated by a null entry.
std::int16_t ParseCommandLine(int& argc, char** argv, std::vector<OptionRecord>* records, OptionTable patterns);

}  // namespace po
