#include "tools/common/command_line.h"

#include <algorithm>
#include <span>

#include "console/option_parser.h"
#include "platform/code_page_text.h"

namespace po {

ParsedCommandLine ParseToolCommandLine(int argc, char** argv, const std::vector<const char*>& patterns) {
  // The parser removes options from the vector it is given: hand it one of
  // its own and tell the removed arguments from the words by what it left.
  std::vector<std::string> texts;
  for (int i = 0; i < argc; ++i) texts.push_back(FromConsoleText(argv[i]));
  std::vector<char*> vector;
  for (std::string& text : texts) vector.push_back(text.data());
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
  const auto words_begin = vector.begin() + std::min(count, 1);
  const auto words_end = vector.begin() + std::max(count, 1);
  for (int i = 1; i < argc; ++i) {
    if (std::find(words_begin, words_end, texts[i].data()) != words_end) {
      parsed.words.push_back(texts[i]);
      parsed.word_arguments.push_back(argv[i]);
    } else {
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
