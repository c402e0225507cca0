#include "tools/common/command_line.h"

#include <algorithm>
#include <span>

#include "console/option_parser.h"

namespace po {

ParsedCommandLine ParseToolCommandLine(int argc, char** argv, const std::vector<const char*>& patterns) {
  // The parser removes options from the vector it is given: hand it a copy
  // and tell the removed arguments from the words by what it left.
  std::vector<char*> vector(argv, argv + argc);
  vector.push_back(nullptr);
  int count = argc;
  std::vector<OptionRecord> records;
  ParsedCommandLine parsed;
  parsed.result = ParseCommandLine(count, vector.data(), &records, std::span<const char* const>(patterns));
  parsed.records_exist = records.size() == patterns.size();
  for (const OptionRecord& record : records) {
    parsed.given.push_back(record.given());
    const OptionValue* value = record.first_value();
    parsed.values.push_back(value != nullptr ? std::optional<std::string>(value->text) : std::nullopt);
  }
  if (count > 1) parsed.words.assign(vector.begin() + 1, vector.begin() + count);
  for (int i = 1; i < argc; ++i) {
    if (std::find(parsed.words.begin(), parsed.words.end(), argv[i]) == parsed.words.end()) {
      parsed.option_arguments.push_back(argv[i]);
    }
  }
  return parsed;
}

const char* ParserMessage(int result) {
  switch (result) {
    case option_result::kInvalidFormat: return "invalid command format";
    case option_result::kMixedFormat: return "invalid mixed format";
    case option_result::kNoMemory: return "error allocation";
    case option_result::kInvalidCommand: return "invalid command";
    default: return "";
  }
}

}  // namespace po
