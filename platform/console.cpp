#include "platform/console.h"

#include <unistd.h>

#include "platform/line_console.h"
#include "platform/terminal_console.h"

namespace po {
namespace {

Console* g_installed = nullptr;

Console* ProcessConsole() {
  static std::unique_ptr<Console> console = MakeStandardConsole();
  return console.get();
}

}  // namespace

std::unique_ptr<Console> MakeStandardConsole() {
  if (!isatty(STDIN_FILENO)) return std::make_unique<LineConsole>(STDIN_FILENO);
  bool output_is_screen = isatty(STDOUT_FILENO) != 0;
  // With standard output redirected, the field still shows where the user
  // types: on the terminal of standard error when there is one.
  int screen = output_is_screen ? STDOUT_FILENO : isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
  return std::make_unique<TerminalConsole>(STDIN_FILENO, screen, output_is_screen);
}

Console* CurrentConsole() { return g_installed != nullptr ? g_installed : ProcessConsole(); }

Console* SetCurrentConsole(Console* console) {
  Console* previous = g_installed;
  g_installed = console;
  return previous;
}

}  // namespace po
