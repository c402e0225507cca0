#include "tools/common/field_prompt.h"

#include <cstring>
#include <vector>

#include "console/edit_line.h"
#include "platform/console.h"
#include "tools/common/tool_output.h"

namespace po {
namespace {

// What follows an answer on the prompt's line: where no field is drawn
// (line mode, standard error redirected) a line end, so that piped runs
// and logs read one prompt a line; at a terminal after Escape the cursor
// goes below the field, so that what comes next (the shell's prompt) does
// not land inside it.
void EndPromptLine(Console& console, std::int16_t result, PromptStream stream) {
  if (!console.FieldsOnScreen()) {
    if (stream == PromptStream::kOutput) {
      PrintLine("");
      FlushOutput();
    } else {
      PrintPromptLineEnd();
    }
  } else if (result == kEditEscaped) {
    PutConsoleChar(console, 10);
    console.ReleaseKeyboard();
  }
}

}  // namespace

bool PromptForValue(std::string_view prompt, const FieldShape& shape, std::string* value, PromptStream stream) {
  Console& console = *CurrentConsole();
  value->clear();
  std::vector<char> buffer(static_cast<std::size_t>(shape.max_length) + 1, '\0');
  std::int16_t result;
  for (;;) {
    if (stream == PromptStream::kOutput) {
      PrintOutputPrompt(prompt);
    } else {
      PrintPrompt(prompt);
    }
    FlushOutput();
    result = EditLine(console, buffer.data(), shape.visible_width, shape.max_length, shape.masked, prompt);
    FlushOutput();
    EndPromptLine(console, result, stream);
    if (result != kEditTooLong) break;
    // Only a line of a pipe can be longer than the field: it is refused
    // whole, never cut, and the next line is the next answer.
    PrintErrorLine("too long: at most " + std::to_string(shape.max_length) + " characters");
  }
  if (result == kEditEscaped) return false;
  value->assign(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
  // A typed password lives only in `value` from here on.
  std::memset(buffer.data(), 0, buffer.size());
  return true;
}

}  // namespace po
