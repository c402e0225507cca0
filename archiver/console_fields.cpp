/*
 * Reads typed fields through the shared line editor and tidies typed names. The input mask is one
 * program-wide flag that is set before a field and lasts for that field only, so code that asks
 * again must set it again. Prompting works on a copy of the caller's text and hands it back only
 * when an answer is accepted.
 */
#include "archiver/console_fields.h"

#include <algorithm>
#include <vector>

#include "archiver/files/fatal_end.h"
#include "console/edit_line.h"

namespace po::archiver {
namespace {

bool g_input_mask = false;

// Clears the input mask on every way out of a field.
class MaskReset {
 public:
  ~MaskReset() { g_input_mask = false; }
};

}  // namespace

void SetInputMask(bool masked) { g_input_mask = masked; }
bool InputMask() { return g_input_mask; }

std::int16_t EditField(Console& console, std::string& text, int visible_width, int max_length) {
  // Its destructor runs on return, after the editor has read the flag, and also if an exception
  // leaves the function.
  MaskReset reset;
  max_length = std::clamp(max_length, 0, kMaxFieldLength);
  // The extra byte keeps the text terminated even when it fills all `max_length` characters.
  std::vector<char> buffer(static_cast<std::size_t>(max_length) + 1, '\0');
  std::copy_n(text.begin(), std::min(text.size(), static_cast<std::size_t>(max_length)), buffer.begin());
  const std::int16_t result = EditLine(console, buffer.data(), visible_width, max_length, g_input_mask);
  if (result != kEditEscaped) text.assign(buffer.data());
  return result;
}

std::int16_t EditField(std::string& text, int visible_width, int max_length) {
  return EditField(*CurrentConsole(), text, visible_width, max_length);
}

bool EscPressed(Console& console) {
  bool escape = false;
  // The loop goes on after an Escape, so keys typed ahead do not reach the next field.
  while (console.KeyWaiting()) {
    const Key key = console.ReadKey();
    if (key == CharKey(keys::kEscape)) escape = true;
  }
  return escape;
}

std::int16_t PromptField(std::string_view prompt, std::string& text, int visible_width, int max_length) {
  Console& console = *CurrentConsole();
  // Each field clears the flag, so it is saved here and set again on every round; otherwise a
  // masked answer would be shown when asked a second time.
  const bool masked = g_input_mask;
  for (;;) {
    PrintText(prompt);
    std::string answer = text;
    SetInputMask(masked);
    const std::int16_t result = EditField(console, answer, visible_width, max_length);
    // Where the prompt went to a file or a pipe, its line ends there.
    if (!console.FieldsOnScreen() || !console.OutputIsScreen()) {
      PrintText("\n");
    } else if (result == kEditEscaped) {
      PutConsoleChar(console, 10);
      console.ReleaseKeyboard();
    }
    if (result == kEditTooLong) continue;
    if (result != kEditEscaped) text = answer;
    return result;
  }
}

bool EscPressed() { return EscPressed(*CurrentConsole()); }

std::uint16_t NormalizeNameList(std::string& name) {
  // For example "  Smith ,  Ann  Lee " becomes Smith, a zero byte and "Ann Lee": 13 bytes, so 14
  // is returned. Later commas are kept as ordinary characters.
  std::string out;
  bool comma_seen = false;
  std::size_t i = name.find_first_not_of(' ');
  // A name of blanks only skips the loop, comes out empty and returns 1.
  if (i == std::string::npos) i = name.size();
  for (; i < name.size(); ++i) {
    const char ch = name[i];
    if (ch == ' ') {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else if (ch == ',' && !comma_seen) {
      comma_seen = true;
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '\0';
      while (i + 1 < name.size() && name[i + 1] == ' ') ++i;
    } else {
      out += ch;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  name = out;
  return static_cast<std::uint16_t>(name.size() + 1);
}

}  // namespace po::archiver
