#include "vim/grpaudit/login.h"

#include <string>

#include "platform/env.h"
#include "tools/common/field_prompt.h"
#include "tools/common/tool_output.h"
#include "vim/grpaudit/program_exit.h"
#include "vim/grpaudit/vim_error_report.h"

namespace po::grpaudit {
namespace {

constexpr std::uint32_t kVimVersion = 100;
constexpr std::uint32_t kCharset437 = 17;
constexpr std::uint32_t kCharset850 = 18;
// The engine's code for a name it does not know; low word 1 has other
// causes too (a post office shut down, a failure), which are errors.
constexpr std::int16_t kUnknownName = -14;

constexpr FieldShape kPathField{40, 67, false};
constexpr FieldShape kNameField{30, 126, false};
constexpr FieldShape kPasswordField{10, 10, true};

// The session speaks the machine's own character set, so the names the
// audit compares make no round trip through another code page.
std::uint32_t MachineCharacterSet() { return CurrentEnv()->CodePage() == 850 ? kCharset850 : kCharset437; }

// Counts the tries of one value: "invalid ..." once a try of it failed,
// and the end after the third.
struct Tries {
  int count;
};

// After a failed try of a value: its message when it was tried, the end
// after the third try, else the prompt for a new value.
void AskAgain(Tries* tries, const char* invalid, const char* prompt, const FieldShape& shape, std::string* value) {
  if (tries->count > 0) PrintLine(invalid);
  if (tries->count++ == 3) throw ProgramExit{kExitFailure};
  value->clear();
  if (!PromptForValue(prompt, shape, value)) throw ProgramExit{kExitEscaped};
}

}  // namespace

VimHandle LogIn(LoginValues* values) {
  Tries path{1};
  Tries name{values->name_given ? 1 : 0};
  Tries password{values->password_given ? 1 : 0};
  const std::uint32_t charset = MachineCharacterSet();
  for (;;) {
    VimHandle session = VIM_NO_HANDLE;
    const VimStatus status = VIMOpenSession(values->directory.c_str(), values->name.c_str(),
                                            values->password.c_str(), kVimVersion, charset, &session);
    if (status == 0) return session;
    switch (VIM_STATUS_CODE(status)) {
      case 22:
        AskAgain(&path, "invalid path", "post office database path: ", kPathField, &values->directory);
        break;
      case 1:
        if (VIM_ENGINE_CODE(status) != kUnknownName) ReportVimError(status, "log in error");
        if (!values->password.empty()) {
          values->saved_word = values->password;
          values->JoinToName(values->password);
          values->password.clear();
          password.count = 0;
          break;
        }
        AskAgain(&name, "invalid name", "post office name: ", kNameField, &values->name);
        break;
      case 11:
        if (name.count > 1 && !values->saved_word.empty()) {
          values->password = values->saved_word;
          values->saved_word.clear();
          break;
        }
        AskAgain(&password, "invalid password", "post office password: ", kPasswordField, &values->password);
        break;
      default: ReportVimError(status, "log in error");
    }
  }
}

}  // namespace po::grpaudit
