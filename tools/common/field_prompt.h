#pragma once
// A log-in prompt: the prompt text on standard error, then the field editor
// on an empty field.

#include <string>
#include <string_view>

namespace po {

struct FieldShape {
  int visible_width;
  int max_length;
  bool masked;
};

inline constexpr FieldShape kDirectoryField{40, 67, false};
inline constexpr FieldShape kNameField{30, 126, false};
// Ten characters show; the field takes as many as the engine keeps of a
// password (its stored form holds 63).
inline constexpr FieldShape kPasswordField{10, 63, true};

// Where a prompt goes: the log-in prompts to standard error, a tool's own
// questions to standard output with its report.
enum class PromptStream { kError, kOutput };

// Prints the prompt and lets the user type the value. False when the user
// pressed Escape (or the input ended); `value` is then left empty.
bool PromptForValue(std::string_view prompt, const FieldShape& shape, std::string* value,
                    PromptStream stream = PromptStream::kError);

}  // namespace po
