/*
 * Converts text for the console, writes it to the standard streams and remembers the first failure
 * on standard output. Error lines and prompts flush standard output before they are written, so
 * the two streams keep their order on a shared terminal. The remembered errno lasts for the whole
 * run, and FinishOutput reads it at the end to settle the exit code.
 */
#include "tools/common/tool_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/code_page_text.h"
#include "platform/env.h"

namespace po {
namespace {

// The errno of the first failed write of standard output, 0 while none
// failed.
int g_output_errno = 0;

void NoteOutputFailure() {
  // A stream can fail without setting errno. EIO is stored then, because 0 would read as no
  // failure at all.
  if (g_output_errno == 0) g_output_errno = errno != 0 ? errno : EIO;
}

// Flushes standard output, noting a failure. Every flush goes through here,
// so that the failure's reason is the first one.
void FlushStandardOutput() {
  // Cleared first so that a value left by some earlier call is not recorded as the reason for this
  // failure.
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) != 0 || !std::cout) NoteOutputFailure();
}

void WriteLine(std::ostream& stream, std::string_view text) {
  std::string line = ToConsoleText(text);
  line += '\n';
  stream.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

void PrintLine(std::string_view text) {
  errno = 0;
  WriteLine(std::cout, text);
  if (!std::cout) NoteOutputFailure();
}

void PrintText(std::string_view text) {
  errno = 0;
  const std::string shown = ToConsoleText(text);
  std::cout.write(shown.data(), static_cast<std::streamsize>(shown.size()));
  if (!std::cout) NoteOutputFailure();
}

void PrintErrorLine(std::string_view text) {
  FlushStandardOutput();
  WriteLine(std::cerr, text);
}

void PrintPrompt(std::string_view text) {
  FlushStandardOutput();
  const std::string shown = ToConsoleText(text);
  std::cerr.write(shown.data(), static_cast<std::streamsize>(shown.size()));
  std::cerr.flush();
}

void PrintOutputPrompt(std::string_view text) {
  PrintText(text);
  FlushStandardOutput();
}

void PrintPromptLineEnd() {
  std::cerr.put('\n');
  std::cerr.flush();
}

void FlushOutput() { FlushStandardOutput(); }

int FinishOutput(int exit_code) {
  FlushStandardOutput();
  // The error flag of stdout stays set after a failed write, so this also finds a failure that the
  // last flush did not report.
  if (std::ferror(stdout)) NoteOutputFailure();
  if (g_output_errno == 0) return exit_code;
  const std::string line = std::string("error writing standard output: ") + std::strerror(g_output_errno) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return exit_code == 0 ? 1 : exit_code;
}

}  // namespace po

namespace po {

void WarnOfUnknownCodePage() {
  const auto setting = CurrentEnv()->GetVariable("DOSCODEPAGE");
  // An unset or empty variable passes silently, as do the two known settings; the comparison is by
  // exact text.
  if (!setting || setting->empty() || *setting == "437" || *setting == "850") return;
  PrintErrorLine("DOSCODEPAGE=" + *setting + " is not a code page these programs know (437 or 850): code page 437 is used");
}

}  // namespace po
