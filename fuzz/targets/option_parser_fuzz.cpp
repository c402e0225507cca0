// The option parser over a command line and over a configuration text:
// the input is split at zero bytes into arguments (the first selects the
// mode and the pattern set) and parsed as the programs parse them.

#include <string>
#include <vector>

#include "console/option_parser.h"
#include "fuzz/support/fuzz_input.h"

using namespace po;

namespace {

// Pattern sets of the three kinds the programs use.
constexpr const char* kToolPatterns[] = {"?", "AUTO", "N*", "P*", "ROSTER*", "ARCHIVE/*", "LIST/ALL/*/*"};
constexpr const char* kOddPatterns[] = {"*", "/", "A/*/B/*/C", "X**", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::vector<std::string> words{"program"};
  std::string word;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  words.push_back(word);

  const OptionTable patterns = (selector & 1) ? OptionTable(kOddPatterns) : OptionTable(kToolPatterns);
  std::vector<OptionRecord> records;
  if (selector & 2) {
    // A configuration text: the words joined, nothing removed.
    std::string line;
    for (std::size_t i = 1; i < words.size(); ++i) line += (i > 1 ? " " : "") + words[i];
    if (!AllocOptionRecords(patterns.size(), &records)) return 0;
    int argc = 0;
    ParseOptions(line, records, patterns, argc, nullptr, OptionMode::kConfiguration);
  } else {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    const int given = argc;
    ParseCommandLine(argc, argv.data(), &records, patterns);
    fuzz::Require(argc >= 1 && argc <= given && argv[static_cast<std::size_t>(argc)] == nullptr,
                  "the argument vector stays terminated");
  }
  for (const OptionRecord& record : records) {
    for (const OptionValue& value : record.values) fuzz::Require(value.text.size() <= 127, "value length");
  }
  return 0;
}
