/*
 * Logs in by trial: each round tries the current values on a new session, and the engine's error
 * picks one repair before the next round. Repairs first rearrange words already given and prompt
 * only when none is left to move, with separate try counters for directory, name and password. The
 * values change in place, so the caller ends up with those last tried.
 */
#include "tools/common/login_dialogue.h"

#include "tools/common/engine_error_text.h"
#include "tools/common/field_prompt.h"
#include "tools/common/tool_output.h"

namespace po {
namespace {

// A value is asked for at most this often: the counter starts at 1 for a
// value from the command line, so such a value is asked for one time less.
constexpr int kLastTry = 3;

class LoginDialogue {
 public:
  LoginDialogue(const ToolTable& table, LoginValues* values)
      : table_(table),
        values_(*values),
        name_tries_(values->name_given ? 1 : 0),
        password_tries_(values->password_given ? 1 : 0) {}

  LoginOutcome Run() {
    LoginOutcome outcome;
    for (;;) {
      const EngineError code = LoginToPostOffice(values_, &outcome.session);
      int step = kContinue;
      switch (code) {
        case err::kOk:
          outcome.exit_code = kExitSuccess;
          return outcome;
        case err::kCantOpenDatabase: step = AfterBadDirectory(); break;
        case err::kUnknownUser: step = AfterUnknownName(); break;
        case err::kWrongPassword: step = AfterWrongPassword(); break;
        default:
          PrintErrorLine(table_.login_failure_line);
          PrintEngineError(code);
          step = kExitFailure;
          break;
      }
      if (step != kContinue) {
        outcome.session.reset();
        outcome.exit_code = step;
        return outcome;
      }
    }
  }

 private:
  static constexpr int kContinue = -1;

  // Asks for a value; kContinue, or kExitEscaped on Escape.
  static int Ask(const char* prompt, const FieldShape& shape, std::string* value) {
    return PromptForValue(prompt, shape, value) ? kContinue : kExitEscaped;
  }

  int AfterBadDirectory() {
    // With name "ANN", password "LEE", directory "PW" and extra word "D:\PO", the retry uses "ANN
    // LEE", "PW" and "D:\PO". Clearing the extra word lets this shift happen only once.
    if (table_.extra_word_capacity != 0 && !values_.extra_word.empty()) {
      // The words were meant without an extra word: move each one place on.
      values_.JoinToName(values_.password);
      values_.SetPassword(values_.directory);
      values_.directory = values_.extra_word;
      values_.extra_word.clear();
      return kContinue;
    }
    PrintErrorLine("invalid path");
    // The counter starts at 1, so two prompts are possible before the third bad path ends the run.
    if (path_tries_ == kLastTry) return kExitFailure;
    ++path_tries_;
    return Ask("post office database path: ", kDirectoryField, &values_.directory);
  }

  int AfterUnknownName() {
    if (!values_.password.empty()) {
      // A name of several words: its last word was taken as the password.
      values_.JoinToName(values_.password);
      values_.saved_word = values_.password;
      values_.password.clear();
      // The word taken as password was part of the name, so the password counts as not given: its
      // first prompt comes without "invalid password" before it.
      password_tries_ = 0;
      return kContinue;
    }
    if (name_tries_ > 0) PrintErrorLine("invalid name");
    if (name_tries_ == kLastTry) return kExitFailure;
    ++name_tries_;
    return Ask("user name: ", kNameField, &values_.name);
  }

  int AfterWrongPassword() {
    // Unless the table says kAlways, the saved word waits until the name counter has passed 1,
    // which takes one name prompt after a given name and two otherwise.
    const bool may_restore = table_.restore == SavedWordRestore::kAlways || name_tries_ > 1;
    if (!values_.saved_word.empty() && may_restore) {
      values_.password = values_.saved_word;
      values_.saved_word.clear();
      return kContinue;
    }
    if (password_tries_ > 0) PrintErrorLine("invalid password");
    if (password_tries_ == kLastTry) return kExitFailure;
    ++password_tries_;
    return Ask("user password: ", kPasswordField, &values_.password);
  }

  const ToolTable& table_;
  LoginValues& values_;
  int path_tries_ = 1;
  int name_tries_;
  int password_tries_;
};

}  // namespace

EngineError LoginToPostOffice(const LoginValues& values, SessionHandle* session) {
  // Dropping the old session first means it is gone before the next is created, and that the early
  // return below leaves none behind.
  session->reset();
  if (values.directory.size() > kDirectoryCapacity) return err::kCantOpenDatabase;
  session->reset(CreateSession(values.directory.c_str()));
  if (!*session) return err::kOutOfMemory;
  return LoginSession(session->get(), values.name.c_str(), values.password.c_str());
}

LoginOutcome RunLoginDialogue(const ToolTable& table, LoginValues* values) {
  return LoginDialogue(table, values).Run();
}

}  // namespace po
