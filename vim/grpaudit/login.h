#pragma once
// GRPAUDIT's log-in: a post-office log-in through the VIM interface,
// retried with the values the user is asked for. The directory is asked
// for at most twice, the name and the password at most three times each
// (twice when the value came from the command line).

#include "tools/common/login_values.h"
#include "vim/vim.h"

namespace po::grpaudit {

// The open session; throws ProgramExit when the log-in ends the program
// (1 after too many tries or another error, 2 on Escape).
VimHandle LogIn(LoginValues* values);

}  // namespace po::grpaudit
