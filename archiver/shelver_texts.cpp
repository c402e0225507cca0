// The texts of SHELVER's resource file. The build writes SHELVER.RI from
// this table, and the program falls back on it when the file cannot be
// loaded.

#include <algorithm>
#include <iterator>

#include "archiver/resource_texts.h"

namespace po::archiver {
namespace {

struct NumberedText {
  std::uint16_t number;
  std::string_view text;
};

// The error-log words make lines of the same form as the mail engine's:
// "..., KESTREL Ver 4.00, NFT WARNING: Reading  USR00001 offset 400 tried 2".
constexpr NumberedText kTexts[] = {
    {text_number::kDisplayNameBeforeLogin, "SHELVER"},
    {text_number::kPasswordTooShort, "The new password must have at least %d characters."},
    {text_number::kLogWriting, "Writing  "},
    {text_number::kLogVerifying, "Verifying  "},
    {text_number::kLogReading, "Reading  "},
    {text_number::kLogFinal, ", NFT ERROR: "},
    {text_number::kLogWarning, ", NFT WARNING: "},
    {text_number::kLogOffset, " offset "},
    {text_number::kLogTries, " tried "},
    {text_number::kLogFailedEnd, "database file failed."},
    {text_number::kMorning, "AM"},
    {text_number::kAfternoon, "PM"},
    {text_number::kUndeliverable, "Return receipt could not be delivered to "},
    {text_number::kFolderTooLarge, "The folder holds more than 1600 messages; only the first 1600 are archived."},
    {text_number::kLogFailedStart, "NFT ERROR: "},
};

// Groups of kind 1 and the common group.
constexpr int kGroupCount = 4;

}  // namespace

std::vector<std::uint16_t> UsedTextNumbers() {
  std::vector<std::uint16_t> numbers;
  for (const NumberedText& text : kTexts) numbers.push_back(text.number);
  return numbers;
}

std::string_view BuiltInText(std::uint16_t number) {
  const auto found = std::find_if(std::begin(kTexts), std::end(kTexts),
                                  [number](const NumberedText& text) { return text.number == number; });
  return found == std::end(kTexts) ? std::string_view() : found->text;
}

std::vector<std::vector<std::string>> BuiltInResourceGroups() {
  std::vector<std::vector<std::string>> groups(kGroupCount);
  groups[0].push_back(std::string(kResourceVersion));
  for (const NumberedText& text : kTexts) {
    std::vector<std::string>& group = groups[text.number / 256];
    const std::size_t index = text.number % 256;
    if (group.size() <= index) group.resize(index + 1);
    group[index] = text.text;
  }
  // Group 3 holds no text SHELVER reads, but kind 1 loads it.
  if (groups[3].empty()) groups[3].push_back("");
  return groups;
}

}  // namespace po::archiver
