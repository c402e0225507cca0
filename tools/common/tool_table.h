#pragma once
// What tells one post office tool from another: the table that drives the
// shared start-up, log-in dialogue and tear-down (RunTool). Everything else
// of a tool is its job.

#include <cstddef>
#include <vector>

namespace po {

// When a password word that the log-in moved into the name is tried again
// as the password after an "incorrect password".
enum class SavedWordRestore {
  kAlways,                // at the first "incorrect password"
  kAfterSecondNameTry,    // only once the name has been asked for
};

// How an own option fills the extra word.
enum class ExtraFromOption {
  kNone,
  // A value shorter than the extra word's capacity, upper-cased (ASCII).
  kUpperCasedTitle,
  // The value as it stands, cut to the extra word's capacity.
  kAsGiven,
};

struct ToolTable {
  // The banner line is this literal, "  " and the version.
  const char* banner_name = "";
  // The first line of the usage text, whole.
  const char* usage_first_line = "";
  // The tool's own option patterns; they follow "?", "N*", "P*" and "D*",
  // so the first of them has index 4.
  std::vector<const char*> own_patterns;
  // The tool's own lines of the usage text.
  std::vector<const char*> own_usage_lines;
  bool usage_ends_with_empty_line = false;

  // The extra word: 0 when the tool has none, else its capacity in
  // characters. It is the last plain word, or the value of one own option.
  std::size_t extra_word_capacity = 0;
  int extra_option_index = -1;
  ExtraFromOption extra_from_option = ExtraFromOption::kNone;

  SavedWordRestore restore = SavedWordRestore::kAfterSecondNameTry;
  // Printed on standard error, before the engine's error text, when the
  // log-in fails for a reason the dialogue cannot mend.
  const char* login_failure_line = "";
  // Whether the tear-down logs the session out before deleting it.
  bool logout_at_end = true;
  const char* closing_line = "";
};

// Indices of the four patterns every tool's table begins with.
namespace option_index {
inline constexpr int kHelp = 0;
inline constexpr int kName = 1;
inline constexpr int kPassword = 2;
inline constexpr int kDirectory = 3;
inline constexpr int kFirstOwn = 4;
}  // namespace option_index

}  // namespace po
