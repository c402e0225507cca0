// GRPAUDIT: logs in to a post office as the post office, walks every
// public mailing list and every participant of each, and reports each
// participant that the post office directory does not hold.

#include <string>
#include <vector>

#include "engine/files/root_key.h"
#include "platform/console.h"
#include "platform/standard_streams.h"
#include "tools/common/command_line.h"
#include "tools/common/login_values.h"
#include "tools/common/password_wipe.h"
#include "tools/common/startup_values.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_table.h"
#include "vim/grpaudit/audit.h"
#include "vim/grpaudit/login.h"
#include "vim/grpaudit/program_exit.h"
#include "vim/vim.h"

namespace po::grpaudit {
namespace {

const std::vector<const char*> kPatterns = {"?", "N*", "P*", "D*"};

void PrintBanner() {
  PrintLine("");
  PrintLine("GRPAUDIT  1.0");
  PrintLine("");
}

void PrintUsage() {
  PrintLine("Usage: GRPAUDIT /Nname /Ppassword [/Ddirectory] [optional parameters]");
  PrintLine("");
  PrintLine("  /Nname             -  Post office Name.");
  PrintLine("  /Ppassword         -  Post office Password.");
  PrintLine("  /Ddirectory        -  Post office drive and directory (default: M:\\TWDATA).");
  PrintLine("");
  PrintLine("Optional Parameters");
  PrintLine("");
  PrintLine("  /?                 -  Displays brief explaination of command-line parameters.");
}

// The values from the options when no plain word is left, else from the
// words alone; the password typed among the arguments is then wiped from
// them.
LoginValues TakeValues(int argc, char** argv, const ParsedCommandLine& parsed) {
  LoginValues values;
  const ToolTable no_extra_word;
  int password_word = -1;
  if (parsed.words.empty()) {
    TakeOptionValues(parsed, no_extra_word, &values);
    if (!values.directory_set) values.directory = kDefaultDirectory;
  } else {
    password_word = TakePlainWords(parsed.words, no_extra_word, &values);
  }
  WipePasswordArguments(argc, argv, parsed, kPatterns,
                        WordsThatMayBeThePassword(parsed.words.size(), no_extra_word, password_word));
  return values;
}

void CheckClosing(VimStatus status, const char* text) {
  if (VIM_STATUS_CODE(status) == 0) return;
  PrintLine(text);
  throw ProgramExit{kExitFailure};
}

int Run(int argc, char** argv) {
  // No key typed at the terminal is echoed as typed until the log-in ends.
  KeyboardHold keys_held;
  PrintBanner();
  const ParsedCommandLine parsed = ParseToolCommandLine(argc, argv, kPatterns);
  if (parsed.result != 0) {
    PrintErrorLine(ParserMessage(parsed.result));
    if (parsed.records_exist && parsed.Given(option_index::kHelp)) PrintUsage();
    return kExitFailure;
  }
  if (parsed.Given(option_index::kHelp)) {
    PrintUsage();
    return kExitSuccess;
  }
  LoginValues values = TakeValues(argc, argv, parsed);

  LoadRootKeyOrExit();
  if (VIM_STATUS_CODE(VIMInitialize()) != 0) {
    PrintLine("VIM Initialize Session Error");
    return kExitFailure;
  }
  const VimHandle session = LogIn(&values);
  keys_held.End();
  const std::uint32_t missing = AuditPublicLists(session);
  CheckClosing(VIMCloseSession(session), "VIM Close Session Error");
  CheckClosing(VIMTerminate(), "VIM Terminate Session Error");
  PrintSummary(missing);
  PrintLine("GRPAUDIT process successful.");
  return kExitSuccess;
}

}  // namespace
}  // namespace po::grpaudit

int main(int argc, char** argv) {
  po::GuardStandardStreams();
  int exit_code = po::grpaudit::kExitFailure;
  try {
    exit_code = po::grpaudit::Run(argc, argv);
  } catch (const po::grpaudit::ProgramExit& end) {
    exit_code = end.code;
  }
  return po::FinishOutput(exit_code);
}
