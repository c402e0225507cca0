#pragma once
// The audit: every participant of every public mailing list is looked up
// in the post office directory, and each one the directory does not hold
// is reported on a line of standard output.

#include <cstdint>

#include "vim/vim.h"

namespace po::grpaudit {

// The number of participants not found. A failed VIM call is reported and
// ends the program (ProgramExit).
std::uint32_t AuditPublicLists(VimHandle session);

// The closing summary of an audit that found `missing` participants.
void PrintSummary(std::uint32_t missing);

}  // namespace po::grpaudit
