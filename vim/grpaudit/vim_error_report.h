#pragma once
// The report of a failed VIM call: the label, then the status's text and
// its engine code's text, each on a line of standard output; the program
// then ends with exit code 1. A status whose low word is 0 reports
// nothing.

#include <string_view>

#include "vim/vim.h"

namespace po::grpaudit {

void ReportVimError(VimStatus status, std::string_view label);

}  // namespace po::grpaudit
