#include "console/option_parser.h"

#include <algorithm>
#include <new>
#include <optional>

namespace po {
namespace {

constexpr char kQuote = '"';
constexpr char kBackslash = '\\';
constexpr char kBlank = ' ';
constexpr char kFieldSeparator = '/';
constexpr std::size_t kMaxValueLength = 127;
// Sub-field numbers that still have a bit in the 32-bit set.
constexpr std::size_t kMaxSubField = 32;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool IsPrefix(char c) { return c == '/' || c == '-'; }

std::string_view PatternAt(OptionTable patterns, std::size_t i) {
  return patterns[i] != nullptr ? std::string_view(patterns[i]) : std::string_view();
}

// A pattern's fields: [0] the name, then the sub-fields.
std::vector<std::string_view> SplitFields(std::string_view pattern) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t slash = pattern.find(kFieldSeparator);
    fields.push_back(pattern.substr(0, slash));
    if (slash == std::string_view::npos) return fields;
    pattern.remove_prefix(slash + 1);
  }
}

enum class LineMode { kUnset, kOptions, kWords };

struct Token {
  std::size_t start = 0;  // first character after a quote and prefix
  std::size_t length = 0;
  bool quoted = false;          // began with a double quote
  bool ended_by_slash = false;  // its scan stopped at a '/'
  bool open_at_end = false;     // a quoted stretch was still open there
};

struct Match {
  std::size_t pattern = 0;
  bool by_key = false;
  std::size_t name_length = 0;  // of the name, or of the key
};

struct Field {
  std::size_t text_start = 0;
  std::size_t text_length = 0;
  std::size_t end = 0;  // where its scan stopped
  std::size_t scanned = 0;
  bool closed_by_quote = false;  // it ended at the quote that closed a stretch
  bool open_at_end = false;      // a quoted stretch goes on after it
};

struct SubFieldMatch {
  std::size_t number = 0;
  bool is_value = false;
};

class OptionParser {
 public:
  OptionParser(std::string_view line, std::vector<OptionRecord>& records, OptionTable patterns, int& argc,
               char** argv, OptionMode mode)
      : line_(line), records_(records), patterns_(patterns), argc_(argc), argv_(argv), mode_(mode) {}

  std::int16_t Run() {
    std::size_t pos = 0;
    while (pos < line_.size()) {
      while (At(pos) == kBlank) ++pos;
      if (At(pos) == '\0') break;
      Token token;
      if (auto stop = NextToken(pos, &token)) return *stop;
      if (token.length == 0) break;
      std::optional<Match> match = MatchOption(&token);
      pos = match ? TakeOption(&token, *match) : SkipWord(token);
    }
    return result_;
  }

 private:
  // The line as the scanning rules see it: a zero past its end.
  char At(std::size_t i) const { return i < line_.size() ? line_[i] : '\0'; }
  bool PrecededByBackslash(std::size_t i) const { return i > 0 && At(i - 1) == kBackslash; }

  // Scans the token at `pos`. Returns a result when the parse ends here.
  std::optional<std::int16_t> NextToken(std::size_t pos, Token* token) {
    if (At(pos) == kQuote) {
      token->quoted = true;
      ++pos;
    }
    if (IsPrefix(At(pos))) {
      if (line_mode_ == LineMode::kWords) return option_result::kMixedFormat;
      line_mode_ = LineMode::kOptions;
      ++pos;
      if (At(pos) == '\0' || At(pos) == kBlank) return option_result::kInvalidFormat;
    } else if (line_mode_ == LineMode::kUnset) {
      line_mode_ = LineMode::kWords;
    }
    token->start = pos;
    bool open = token->quoted;
    std::size_t i = pos;
    for (;; ++i) {
      char c = At(i);
      if (c == '\0') break;
      if (c == kFieldSeparator) {
        token->ended_by_slash = true;
        break;
      }
      if (c == kBlank && !open) break;
      if (c == kQuote && (i == pos || !PrecededByBackslash(i))) {
        if (open) break;
        open = true;
      }
    }
    token->length = i - pos;
    token->open_at_end = open;
    return std::nullopt;
  }

  std::optional<Match> MatchOption(Token* token) const {
    std::string_view text = line_.substr(token->start, token->length);
    if (auto exact = MatchExactly(*token, text)) return exact;
    if (line_mode_ == LineMode::kWords) return std::nullopt;
    return MatchByKey(token, text);
  }

  // The first pattern whose name is the token; a token followed by '/' does
  // not match a pattern that has no fields.
  std::optional<Match> MatchExactly(const Token& token, std::string_view text) const {
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      std::string_view pattern = PatternAt(patterns_, i);
      if (pattern.size() < text.size() || !SameLetters(pattern.substr(0, text.size()), text)) continue;
      char after = pattern.size() > text.size() ? pattern[text.size()] : '\0';
      if (after != '\0' && after != kFieldSeparator) continue;
      bool has_fields = pattern.find(kFieldSeparator) != std::string_view::npos;
      if (token.ended_by_slash && !has_fields) continue;
      return Match{i, false, text.size()};
    }
    return std::nullopt;
  }

  // The pattern with the longest key ("N" of "N*") that begins the token;
  // the first of equal length. The value glued to the key may hold '/'.
  std::optional<Match> MatchByKey(Token* token, std::string_view text) const {
    std::optional<Match> best;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      std::string_view pattern = PatternAt(patterns_, i);
      std::size_t star = pattern.find('*');
      std::size_t slash = pattern.find(kFieldSeparator);
      if (star == std::string_view::npos || (slash != std::string_view::npos && slash < star)) continue;
      std::string_view key = pattern.substr(0, star);
      if (key.size() > text.size() || !SameLetters(text.substr(0, key.size()), key)) continue;
      if (!best || key.size() > best->name_length) best = Match{i, true, key.size()};
    }
    if (!best) return std::nullopt;
    token->ended_by_slash = false;
    std::size_t value_start = token->start + best->name_length;
    std::size_t value_length = KeyValueLength(value_start, token->quoted);
    if (value_length >= token->length) token->length = best->name_length + value_length;
    return best;
  }

  // A glued value runs to the first blank, or in a quoted token to the
  // first double quote after its first character that is not escaped.
  std::size_t KeyValueLength(std::size_t start, bool quoted) const {
    std::size_t i = start;
    if (!quoted) {
      while (At(i) != '\0' && At(i) != kBlank) ++i;
    } else {
      while (At(i) != '\0' && !(At(i) == kQuote && i != start && !PrecededByBackslash(i))) ++i;
    }
    return i - start;
  }

  // A token that is not an option stays in the argument vector.
  std::size_t SkipWord(const Token& token) {
    if (line_mode_ == LineMode::kOptions || argc_ == 0) result_ = option_result::kInvalidFormat;
    ++arg_index_;
    std::size_t i = token.start + token.length;
    if (!token.quoted) {
      while (At(i) != '\0' && At(i) != kBlank) ++i;
      if (At(i) == kBlank) ++i;
    } else {
      while (At(i) != '\0' && !(At(i) == kQuote && !PrecededByBackslash(i))) ++i;
      if (At(i) == kQuote) ++i;
    }
    return i;
  }

  // Records the option and its values; returns the position after it.
  std::size_t TakeOption(Token* token, const Match& match) {
    if (argc_ != 0) RemoveArgument(arg_index_);
    std::size_t pos = token->start + match.name_length;
    if (At(pos) == kQuote) {
      ++pos;
      if (token->length > 0) --token->length;
    }
    OptionRecord& record = records_[match.pattern];
    bool renew = false;
    if (mode_ == OptionMode::kConfiguration) {
      record.state = kOptionInConfiguration;
    } else {
      renew = record.state == kOptionInConfiguration;
      record.state = kOptionOnCommandLine;
    }
    if (match.by_key) {
      record.values.clear();
      std::size_t length = token->length > match.name_length ? token->length - match.name_length : 0;
      StoreValue(&record, line_.substr(std::min(pos, line_.size()), length), 0);
      pos += length;
    }
    if (token->quoted && At(pos) == kQuote) ++pos;
    if (token->ended_by_slash) {
      if (renew) {
        record.sub_fields = 0;
        record.values.clear();
      }
      if (At(pos) == kFieldSeparator) ++pos;
      pos = TakeSubFields(pos, token->open_at_end, &record, PatternAt(patterns_, match.pattern));
    }
    return pos;
  }

  std::size_t TakeSubFields(std::size_t pos, bool open, OptionRecord* record, std::string_view pattern) {
    std::vector<std::string_view> fields = SplitFields(pattern);
    std::uint32_t previous_bit = 0;
    while (At(pos) != '\0') {
      Field field = NextField(pos, open);
      if (field.scanned == 0) break;
      std::string_view text = line_.substr(field.text_start, field.text_length);
      if (auto sub = MatchSubField(text, fields)) {
        std::uint32_t bit = 1u << (sub->number - 1);
        record->sub_fields |= bit;
        if (sub->is_value) StoreValue(record, text, previous_bit != 0 ? previous_bit : bit);
        previous_bit = bit;
      } else {
        result_ = option_result::kInvalidFormat;
      }
      pos = field.end;
      if (field.closed_by_quote) ++pos;
      if (At(pos) == kFieldSeparator) ++pos;
      open = field.open_at_end;
    }
    return pos;
  }

  // A field runs to a '/', to a blank outside a quoted stretch, or to the
  // double quote that closes one. An opening quote is passed over together
  // with the character after it; at the field's start it is not part of
  // the text.
  Field NextField(std::size_t pos, bool open) const {
    Field field;
    field.text_start = pos;
    std::size_t i = pos;
    for (;;) {
      char c = At(i);
      if (c == '\0' || c == kFieldSeparator) break;
      if (c == kBlank && !open) break;
      if (c == kQuote && (i == pos || !PrecededByBackslash(i))) {
        if (open) {
          field.closed_by_quote = true;
          open = false;
          break;
        }
        open = true;
        if (i == field.text_start) field.text_start = i + 1;
        i += At(i + 1) != '\0' ? 2 : 1;
        continue;
      }
      ++i;
    }
    field.end = i;
    field.open_at_end = open;
    field.scanned = i - pos;
    field.text_length = i > field.text_start ? i - field.text_start : 0;
    return field;
  }

  // A literal sub-field of the same letters, else the pattern's last "*"
  // field, which takes the text as a value.
  static std::optional<SubFieldMatch> MatchSubField(std::string_view text,
                                                    const std::vector<std::string_view>& fields) {
    std::size_t count = std::min(fields.size(), kMaxSubField + 1);
    for (std::size_t n = 1; n < count; ++n)
      if (SameLetters(fields[n], text)) return SubFieldMatch{n, false};
    for (std::size_t n = count; n-- > 1;)
      if (fields[n] == "*") return SubFieldMatch{n, true};
    return std::nullopt;
  }

  // At most 127 characters; a backslash before a double quote is dropped,
  // and so are trailing blanks.
  static void StoreValue(OptionRecord* record, std::string_view text, std::uint32_t field_bit) {
    OptionValue value;
    value.field_bit = field_bit;
    for (std::size_t i = 0; i < text.size() && value.text.size() < kMaxValueLength; ++i) {
      if (text[i] == kBackslash && i + 1 < text.size() && text[i + 1] == kQuote) continue;
      value.text.push_back(text[i]);
    }
    while (!value.text.empty() && value.text.back() == kBlank) value.text.pop_back();
    record->values.push_back(std::move(value));
  }

  void RemoveArgument(int index) {
    if (argv_ == nullptr || index < 1 || index >= argc_) return;
    for (int k = index; k + 1 < argc_; ++k) argv_[k] = argv_[k + 1];
    argv_[argc_ - 1] = nullptr;
    --argc_;
  }

  std::string_view line_;
  std::vector<OptionRecord>& records_;
  OptionTable patterns_;
  int& argc_;
  char** argv_;
  OptionMode mode_;
  LineMode line_mode_ = LineMode::kUnset;
  std::int16_t result_ = option_result::kOk;
  int arg_index_ = 1;
};

// Whether an argument must be wrapped in quotes: a blank comes before any
// double quote that would open a quoted stretch.
bool NeedsQuotes(std::string_view arg) {
  for (std::size_t j = 0; j < arg.size(); ++j) {
    if (arg[j] == kQuote && (j == 0 || arg[j - 1] != kBackslash)) return false;
    if (arg[j] == kBlank) return true;
  }
  return false;
}

}  // namespace

bool AllocOptionRecords(std::size_t count, std::vector<OptionRecord>* records) {
  try {
    records->assign(count, OptionRecord{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] != nullptr ? std::string_view(argv[i]) : std::string_view();
    if (i > 1) line.push_back(kBlank);
    bool wrap = NeedsQuotes(arg);
    if (wrap) line.push_back(kQuote);
    for (std::size_t j = 0; j < arg.size(); ++j) {
      if (arg[j] == kQuote && j != 0 && arg[j - 1] != kBackslash) line.push_back(kBackslash);
      line.push_back(arg[j]);
    }
    if (wrap) line.push_back(kQuote);
  }
  return line;
}

std::int16_t ParseOptions(std::string_view line, std::vector<OptionRecord>& records, OptionTable patterns,
                          int& argc, char** argv, OptionMode mode) {
  try {
    if (records.size() < patterns.size()) records.resize(patterns.size());
    return OptionParser(line, records, patterns, argc, argv, mode).Run();
  } catch (const std::bad_alloc&) {
    return option_result::kNoMemory;
  }
}

std::int16_t ParseCommandLine(int& argc, char** argv, std::vector<OptionRecord>* records, OptionTable patterns) {
  if (!AllocOptionRecords(patterns.size(), records)) return option_result::kNoMemory;
  try {
    std::string line = JoinArguments(argc, argv);
    std::int16_t result = ParseOptions(line, *records, patterns, argc, argv, OptionMode::kCommandLine);
    return result == option_result::kInvalidFormat ? option_result::kInvalidCommand : result;
  } catch (const std::bad_alloc&) {
    return option_result::kNoMemory;
  }
}

}  // namespace po
