/*
 * Turns SHELVER's configuration value and command line into one set of option records, and later
 * blanks sensitive arguments in memory. Both sources go through the same parser and pattern table,
 * the configuration first. The parse takes the options out of argv, so the wiping needs the
 * argument vector as it was before the parse as well as the plain words left after it.
 */
#include "archiver/command_options.h"

#include <algorithm>
#include <cstring>

#include "archiver/ini_file.h"
#include "archiver/text_utils.h"

namespace po::archiver {
namespace {

// The order must follow OptionIndex, whose values are positions in this table.
constexpr const char* kPatterns[kOptionCount] = {"?", "N*", "P*", "D*", "FOLDER/*", "FOLDERS", "ARCHIVE/*"};

// The configuration value is read into a buffer of this many characters
// and its terminating zero.
constexpr std::size_t kCommandValueLength = 256;

// Where the option's key letter stands: past an optional quote, the
// prefix and another optional quote.
char* KeyLetter(char* argument) {
  // Each test skips at most one character and none matches the terminating zero, so the pointer
  // stays inside the argument. Both "/Pabc" in quotes and /"Pabc" end at the P.
  char* p = argument;
  if (*p == '"') ++p;
  if (*p == '/' || *p == '-') ++p;
  if (*p == '"') ++p;
  return p;
}

}  // namespace

OptionTable ShelverOptionTable() { return OptionTable(kPatterns); }

std::int16_t ParseCommandOptions(int& argc, char** argv, const IniFile& ini, const std::string& section,
                                 std::vector<OptionRecord>* records) {
  if (!AllocOptionRecords(kOptionCount, records)) return option_result::kNoMemory;
  const std::string value = ini.GetValue(section, "CMD", "", kCommandValueLength);
  std::int16_t configuration_result = option_result::kOk;
  if (!value.empty()) {
    // The configuration text has no argument vector behind it, so the parser gets a count of 0 and
    // a null pointer.
    int no_arguments = 0;
    configuration_result =
        ParseOptions(value, *records, ShelverOptionTable(), no_arguments, nullptr, OptionMode::kConfiguration);
  }
  std::int16_t command_result = option_result::kOk;
  try {
    const std::string line = JoinArguments(argc, argv);
    command_result = ParseOptions(line, *records, ShelverOptionTable(), argc, argv, OptionMode::kCommandLine);
  } catch (const std::bad_alloc&) {
    command_result = option_result::kNoMemory;
  }
  // The command line has been parsed by now even if the configuration failed; its own result is
  // dropped in that case.
  if (configuration_result != option_result::kOk) return configuration_result;
  // The same parser code thus gives two messages: "invalid command format" for the configuration,
  // "invalid command" for the command line.
  return command_result == option_result::kInvalidFormat ? option_result::kInvalidCommand : command_result;
}

std::string OptionErrorText(std::int16_t result) {
  switch (result) {
    case option_result::kInvalidFormat: return "invalid command format\n";
    case option_result::kMixedFormat: return "invalid mixed format\n";
    case option_result::kNoMemory: return "error allocation\n";
    case option_result::kInvalidCommand: return "invalid command\n";
    default: return "";
  }
}

std::string UsageText() {
  return "Usage: SHELVER /Nname /Ppassword [/Ddirectory] [optional parameters]\n"
         "\n"
         "  /Nname             -  User Name.\n"
         "  /Ppassword         -  User Password.\n"
         "  /Ddirectory        -  Post office drive and directory (default: M:\\TWDATA).\n"
         "\n"
         "Optional Parameters\n"
         "\n"
         "  /FOLDER/\"title\"    -  Archives the messages for the given folder.\n"
         "  /FOLDERS           -  Archives the messages for every folder.\n"
         "  /ARCHIVE/path      -  Sets <path> as default directory for archive messages.\n"
         "  /?                 -  Displays brief explaination of command-line parameters.\n";
}

int IndexOfKey(std::span<const std::uint16_t> table, std::uint16_t key) {
  const auto found = std::find(table.begin(), table.end(), key);
  return found == table.end() ? -1 : static_cast<int>(found - table.begin());
}

void WipeArgumentValues(std::span<char* const> original, std::span<char* const> words) {
  for (std::size_t i = 1; i < original.size(); ++i) {
    char* argument = original[i];
    if (argument == nullptr) continue;
    // This compares addresses, not text, so `words` must hold the very pointers found in
    // `original`; copies of the strings would not match.
    if (std::find(words.begin(), words.end(), argument) != words.end()) {
      std::memset(argument, 0, std::strlen(argument));
      continue;
    }
    // SHELVER's only option whose name begins with P is the password.
    char* key = KeyLetter(argument);
    // The key letter stays and all after it is zeroed, so /Pabc becomes /P. A bare /P has length 0
    // here and nothing is written.
    if (UpperCaseChar(*key) == 'P') std::memset(key + 1, 0, std::strlen(key + 1));
  }
}

}  // namespace po::archiver
