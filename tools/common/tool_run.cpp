#include "tools/common/tool_run.h"

#include <string>

#include "engine/session/login_state.h"
#include "engine/files/root_key.h"
#include "platform/console.h"
#include "platform/standard_streams.h"
#include "tools/common/ascii_case.h"
#include "tools/common/engine_error_text.h"
#include "tools/common/password_wipe.h"
#include "tools/common/startup_values.h"
#include "tools/common/tool_output.h"
#include "tools/common/usage_text.h"

namespace po {
namespace {

void PrintBanner(const ToolTable& table) {
  PrintLine("");
  PrintLine(std::string(table.banner_name) + "  " + kToolVersion);
  PrintLine("");
}

// True when the log-in used the post office's own name. The log-in state
// is asked too: a name that the engine's normal form turns into the post
// office's (surrounding blanks, say) must not slip past the comparison.
bool LoggedInAsPostOffice(Session* session, const std::string& user_name) {
  constexpr std::size_t kPostOfficeNameCapacity = 127;
  char name[kPostOfficeNameCapacity + 1] = {};
  GetPostOfficeName(session, name, kPostOfficeNameCapacity);
  return EqualIgnoringAsciiCase(name, user_name) || GetLoginState(session) == login_state::kPostOffice;
}

void TearDown(const ToolTable& table, SessionHandle session) {
  if (table.logout_at_end) LogoutSession(session.get());
  session.reset();
  ExitEngine();
  PrintLine(table.closing_line);
}

}  // namespace

int ToolMain(int argc, char** argv, const ToolTable& table, const ToolJob& job) {
  GuardStandardStreams();
  int exit_code;
  try {
    exit_code = RunTool(argc, argv, table, job);
  } catch (const FatalEngineError& error) {
    // The report stops where the error struck: say so, lest a cut listing
    // pass for a whole one.
    PrintErrorLine("fatal error: " + EngineErrorText(error.code()));
    exit_code = error.ExitStatus();
  }
  return FinishOutput(exit_code);
}

std::vector<const char*> ToolOptionTable(const ToolTable& table) {
  std::vector<const char*> patterns = {"?", "N*", "P*", "D*"};
  patterns.insert(patterns.end(), table.own_patterns.begin(), table.own_patterns.end());
  return patterns;
}

int RunTool(int argc, char** argv, const ToolTable& table, const ToolJob& job) {
  // From here to the end of the log-in no key typed at the terminal is
  // echoed as typed, whichever prompt it was typed ahead of.
  KeyboardHold keys_held;
  PrintBanner(table);
  WarnOfUnknownCodePage();

  const std::vector<const char*> patterns = ToolOptionTable(table);
  const ParsedCommandLine parsed = ParseToolCommandLine(argc, argv, patterns);
  if (parsed.result != 0) {
    PrintErrorLine(ParserMessage(parsed.result));
    if (parsed.records_exist && parsed.Given(option_index::kHelp)) PrintUsage(table);
    return kExitFailure;
  }
  if (parsed.Given(option_index::kHelp)) {
    PrintUsage(table);
    return kExitSuccess;
  }

  LoginValues values;
  TakeOptionValues(parsed, table, &values);
  const int password_word = TakePlainWords(parsed.words, table, &values);
  WipePasswordArguments(argc, argv, parsed, patterns,
                        WordsThatMayBeThePassword(parsed.words.size(), table, password_word));

  LoadRootKeyOrExit();
  InitEngine(0);
  LoginOutcome login = RunLoginDialogue(table, &values);
  keys_held.End();
  if (login.exit_code != kExitSuccess) return login.exit_code;

  if (LoggedInAsPostOffice(login.session.get(), values.name)) {
    PrintErrorLine("You must be logged in as a user to run this program.");
    return kExitFailure;
  }

  ToolRun run(login.session.get(), values, parsed);
  const int job_result = job(run);
  if (job_result != kExitSuccess) return job_result;

  TearDown(table, std::move(login.session));
  return kExitSuccess;
}

}  // namespace po
