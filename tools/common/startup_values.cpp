/*
 * Fills the log-in values from the parsed command line in two passes: option values first, then
 * the plain words, which overwrite what the options set. The words are assigned from the last one
 * backwards, so a name may span several of them. The index of the word taken as the password then
 * goes into WordsThatMayBeThePassword, whose result tells the wiping step which arguments to
 * clear.
 */
#include "tools/common/startup_values.h"

#include <string>

#include "engine/base/text_helpers.h"

namespace po {
namespace {

std::string UpperCased(std::string text) {
  UpperCaseInPlace(text.data());
  return text;
}

void TakeExtraOption(const ParsedCommandLine& parsed, const ToolTable& table, LoginValues* values) {
  if (table.extra_word_capacity == 0 || !parsed.Given(table.extra_option_index)) return;
  const std::string* value = parsed.Value(table.extra_option_index);
  if (value == nullptr) return;
  switch (table.extra_from_option) {
    case ExtraFromOption::kUpperCasedTitle:
      // A title must be strictly shorter than the capacity: with a capacity of 30, 29 characters
      // are taken, while 30 leave extra_word as it was instead of being cut.
      if (value->size() < table.extra_word_capacity) values->extra_word = UpperCased(*value);
      break;
    case ExtraFromOption::kAsGiven:
      values->extra_word = CutTo(*value, table.extra_word_capacity);
      break;
    case ExtraFromOption::kNone:
      break;
  }
}

// w[first] to w[last], joined by single blanks.
std::string JoinWords(const std::vector<std::string>& words, std::size_t first, std::size_t last) {
  std::string joined = words[first];
  for (std::size_t i = first + 1; i <= last; ++i) {
    joined += ' ';
    joined += words[i];
  }
  return joined;
}

}  // namespace

std::string CutTo(const std::string& text, std::size_t capacity) {
  return text.size() <= capacity ? text : text.substr(0, capacity);
}

void TakeOptionValues(const ParsedCommandLine& parsed, const ToolTable& table, LoginValues* values) {
  if (const std::string* name = parsed.Value(option_index::kName)) {
    values->SetName(*name);
    values->name_given = true;
  }
  if (const std::string* password = parsed.Value(option_index::kPassword)) {
    values->SetPassword(*password);
    values->password_given = true;
  }
  if (const std::string* directory = parsed.Value(option_index::kDirectory)) {
    values->directory = *directory;
    values->directory_set = true;
  }
  TakeExtraOption(parsed, table, values);
}

int TakePlainWords(const std::vector<std::string>& words, const ToolTable& table, LoginValues* values) {
  std::size_t n = words.size();
  if (n == 0) {
    if (!values->directory_set) values->directory = kDefaultDirectory;
    return -1;
  }
  if (table.extra_word_capacity != 0) {
    values->extra_word = CutTo(words[n - 1], table.extra_word_capacity);
    --n;
    // The directory keeps no default once words are present.
    if (n == 0) return -1;
  }
  // From here w1..wn are the words before the extra word.
  values->directory = words[n - 1];
  values->directory_set = true;
  int password_index = -1;
  if (n >= 2) {
    // Counted from the end: with n = 4, words 0 and 1 form the name, 2 is the password and 3 the
    // directory. With n = 2 word 0 alone is the name, and the test keeps the unsigned n - 3 from
    // wrapping.
    const std::size_t name_last = n >= 3 ? n - 3 : 0;
    values->SetName(JoinWords(words, 0, name_last));
    values->name_given = true;
  }
  if (n >= 3) {
    values->SetPassword(words[n - 2]);
    values->password_given = true;
    password_index = static_cast<int>(n - 2);
  }
  return password_index;
}

// With an extra word and four words in all, index 1 was taken as the password and index 2 as the
// directory, so both are returned. With three words no password was taken and only index 1 is
// returned.
std::vector<int> WordsThatMayBeThePassword(std::size_t word_count, const ToolTable& table, int password_word) {
  std::vector<int> indices;
  if (password_word >= 0) indices.push_back(password_word);
  // Moved on, the words before the extra word read name, password, directory.
  if (table.extra_word_capacity != 0 && word_count >= 3) indices.push_back(static_cast<int>(word_count - 2));
  return indices;
}

}  // namespace po
