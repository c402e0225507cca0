#pragma once
// The life of a post office tool, the same for every tool: banner, command
// line, values, engine start, log-in dialogue, the refusal of a log-in as
// the post office itself, the tool's job, tear-down and the closing line.
// The tool brings its table (ToolTable) and its job.

#include <functional>
#include <string>

#include "engine/flat/flat_api.h"
#include "tools/common/command_line.h"
#include "tools/common/login_dialogue.h"
#include "tools/common/login_values.h"
#include "tools/common/tool_table.h"

namespace po {

inline constexpr const char* kToolVersion = "1.0";

// What a job sees of the run: the logged-in session, the values it logged
// in with and the tool's own options.
class ToolRun {
 public:
  ToolRun(Session* session, const LoginValues& values, const ParsedCommandLine& options)
      : session_(session), values_(values), options_(options) {}

  Session* session() const { return session_; }
  // The user name as the log-in took it.
  const std::string& user_name() const { return values_.name; }
  // The extra word (a list or board title, an archive name); empty when
  // none was given.
  const std::string& extra_word() const { return values_.extra_word; }
  // Whether the option of table index `index` was given.
  bool OptionGiven(int index) const { return options_.Given(index); }
  // Whether the command line held plain words (not options).
  bool PlainWordsGiven() const { return !options_.words.empty(); }

 private:
  Session* session_;
  const LoginValues& values_;
  const ParsedCommandLine& options_;
};

// The tool's job: kExitSuccess to go on with the tear-down, otherwise the
// exit code after it printed why (its objects are given back either way).
using ToolJob = std::function<int(ToolRun& run)>;

// Runs the tool; the exit code. A fatal engine error is not caught here:
// the program's main catches FatalEngineError and exits with its status.
int RunTool(int argc, char** argv, const ToolTable& table, const ToolJob& job);

// The body of each tool's main: RunTool, with a fatal engine error ending
// the program, after a line "fatal error: " and the code's text on standard
// error, with the error's exit status (the code's low 8 bits).
int ToolMain(int argc, char** argv, const ToolTable& table, const ToolJob& job);

// The tool's option table: "?", "N*", "P*", "D*" and its own patterns.
std::vector<const char*> ToolOptionTable(const ToolTable& table);

}  // namespace po
