#include "tools/common/command_line.h"

#include <algorithm>
#include <span>

#include "console/option_parser.h"
#include "platform/code_page_text.h"

namespace po {

ParsedCommandLine ParseToolCommandLine(int argc, char** argv, const std::vector<const char*>& patterns) {
  // An empty argument ("$OPT" of a script when the variable is empty) adds
  // no token to the joined line but would still count as an argument, so
  // every later option would be taken for its neighbour: empty arguments
  // are left out, as if they had not been given.
  std::vector<char*> given_arguments;
  for (int i = 0; i < argc; ++i) {
    if (i == 0 || argv[i][0] != '\0') given_arguments.push_back(argv[i]);
  }
  // The parser removes options from the vector it is given: hand it one of
  // its own and tell the removed arguments from the words by what it left.
  std::vector<std::string> texts;
  for (char* argument : given_arguments) texts.push_back(FromConsoleText(argument));
  std::vector<char*> vector;
  for (std::string& text : texts) vector.push_back(text.data());
  vector.push_back(nullptr);
  int count = static_cast<int>(given_arguments.size());
  std::vector<OptionRecord> records;
  ParsedCommandLine parsed;
  parsed.result = ParseCommandLine(count, vector.data(), &records, std::span<const char* const>(patterns));
  parsed.records_exist = records.size() == patterns.size();
  for (const OptionRecord& record : records) {
    parsed.given.push_back(record.given());
    const OptionValue* value = record.first_value();
    parsed.values.push_back(value != nullptr ? std::optional<std::string>(value->text) : std::nullopt);
  }
  const auto words_begin = vector.begin() + std::min(count, 1);
  const auto words_end = vector.begin() + std::max(count, 1);
  for (std::size_t i = 1; i < given_arguments.size(); ++i) {
    if (std::find(words_begin, words_end, texts[i].data()) != words_end) {
      parsed.words.push_back(texts[i]);
      parsed.word_arguments.push_back(given_arguments[i]);
    } else {
      parsed.option_arguments.push_back(given_arguments[i]);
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
