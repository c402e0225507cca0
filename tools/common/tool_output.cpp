#include "tools/common/tool_output.h"

#include <iostream>
#include <string>

#include "platform/code_page_text.h"

namespace po {
namespace {

void WriteLine(std::ostream& stream, std::string_view text) {
  std::string line = ToConsoleText(text);
  line += '\n';
  stream.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

void PrintLine(std::string_view text) { WriteLine(std::cout, text); }

void PrintErrorLine(std::string_view text) {
  std::cout.flush();
  WriteLine(std::cerr, text);
}

void PrintPrompt(std::string_view text) {
  std::cout.flush();
  const std::string shown = ToConsoleText(text);
  std::cerr.write(shown.data(), static_cast<std::streamsize>(shown.size()));
  std::cerr.flush();
}

void FlushOutput() { std::cout.flush(); }

}  // namespace po
