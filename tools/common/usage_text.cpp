/*
 * Prints the usage text: the shared name, password and directory options come first, then the
 * tool's own lines from its table, and the help option last.
 */
#include "tools/common/usage_text.h"

#include "tools/common/tool_output.h"

namespace po {

void PrintUsage(const ToolTable& table) {
  PrintLine(table.usage_first_line);
  PrintLine("");
  PrintLine("  /Nname             -  User Name.");
  PrintLine("  /Ppassword         -  User Password.");
  PrintLine("  /Ddirectory        -  Post office drive and directory (default: M:\\TWDATA).");
  PrintLine("");
  PrintLine("Optional Parameters");
  PrintLine("");
  for (const char* line : table.own_usage_lines) PrintLine(line);
  PrintLine("  /?                 -  Displays brief explaination of command-line parameters.");
  if (table.usage_ends_with_empty_line) PrintLine("");
}

}  // namespace po
