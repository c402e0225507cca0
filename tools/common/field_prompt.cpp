#include "tools/common/field_prompt.h"

#include <cstring>
#include <vector>

#include "console/edit_line.h"
#include "tools/common/tool_output.h"

namespace po {

bool PromptForValue(std::string_view prompt, const FieldShape& shape, std::string* value) {
  PrintPrompt(prompt);
  FlushOutput();
  value->clear();
  std::vector<char> buffer(static_cast<std::size_t>(shape.max_length) + 1, '\0');
  const std::int16_t result = EditLine(buffer.data(), shape.visible_width, shape.max_length, shape.masked);
  FlushOutput();
  if (result == kEditEscaped) return false;
  value->assign(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
  // A typed password lives only in `value` from here on.
  std::memset(buffer.data(), 0, buffer.size());
  return true;
}

}  // namespace po
