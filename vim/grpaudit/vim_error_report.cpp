/*
 * Turns a status with a nonzero code into three printed lines and a ProgramExit; code 0 returns
 * silently, even when an engine code is set.
 */
#include "vim/grpaudit/vim_error_report.h"

#include <array>

#include "tools/common/tool_output.h"
#include "vim/grpaudit/program_exit.h"

namespace po::grpaudit {

void ReportVimError(VimStatus status, std::string_view label) {
  if (VIM_STATUS_CODE(status) == 0) return;
  PrintLine(label);
  std::array<char, 80> text{};
  std::array<char, 80> extended{};
  VIMStatusText(status, text.size(), text.data(), extended.size(), extended.data());
  PrintLine(text.data());
  PrintLine(extended.data());
  throw ProgramExit{kExitFailure};
}

}  // namespace po::grpaudit
