#pragma once
// SHELVER's options: the table, the parse of the configuration's "CMD"
// value and then of the command line, the usage text, and the wiping of
// passwords out of the argument memory.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/option_parser.h"

namespace po::archiver {

class IniFile;

// Positions in the option table.
enum OptionIndex : std::uint16_t {
  kHelpOption = 0,
  kNameOption = 1,
  kPasswordOption = 2,
  kDirectoryOption = 3,
  kFolderOption = 4,
  kAllFoldersOption = 5,
  kArchiveOption = 6,
  kOptionCount = 7,
};

OptionTable ShelverOptionTable();

// Fills `records` from the "CMD" value of `section` in the configuration,
// then from the command line. In the configuration every token must be an
// option (anything else gives kInvalidFormat); on the command line options
// are removed from argv, leaving the program and the plain words, and a
// command-line kInvalidFormat is reported as kInvalidCommand. The
// configuration's error, when it has one, wins.
std::int16_t ParseCommandOptions(int& argc, char** argv, const IniFile& ini, const std::string& section,
                                 std::vector<OptionRecord>* records);

// The text of a parse result other than kOk ("invalid command format\n").
std::string OptionErrorText(std::int16_t result);

// The usage text.
std::string UsageText();

// The index of the first entry equal to `key`, or -1.
int IndexOfKey(std::span<const std::uint16_t> table, std::uint16_t key);

// Zeroes, in the argument memory, the value of every password option and
// every plain word among `original` (the argument vector as the program
// got it, entry 0 the program), once their values were copied. `words`
// are the plain words the parse left.
void WipeArgumentValues(std::span<char* const> original, std::span<char* const> words);

}  // namespace po::archiver
