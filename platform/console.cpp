#include "platform/console.h"

#include <sys/stat.h>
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

// True when both descriptors are the same terminal.
bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

std::unique_ptr<Console> MakeStandardConsole() {
  if (!isatty(STDIN_FILENO)) return std::make_unique<LineConsole>(STDIN_FILENO);
  // Prompts go to standard error, so the field is drawn there: on its
  // terminal, or nowhere when it is redirected (the prompt is not on the
  // screen then either).
  const int screen = isatty(STDERR_FILENO) ? STDERR_FILENO : -1;
  const bool output_is_screen = screen >= 0 && SameTerminal(STDOUT_FILENO, screen);
  return std::make_unique<TerminalConsole>(STDIN_FILENO, screen, output_is_screen);
}

Console* CurrentConsole() { return g_installed != nullptr ? g_installed : ProcessConsole(); }

Console* SetCurrentConsole(Console* console) {
  Console* previous = g_installed;
  g_installed = console;
  return previous;
}

}  // namespace po
