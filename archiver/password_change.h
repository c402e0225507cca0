#pragma once
// The password's age and the change dialog after a log-in.

#include <string>

namespace po::archiver {

struct ArchiverState;

// Forces a change when the password has expired or the typed one is too
// short; ends the program with -2 when a forced change is not made. True
// after a completed change.
bool CheckPasswordAge(ArchiverState& state, const std::string& typed);

// The dialog; mode 1 asks no old password. True when a new password was
// stored, false when the user gave up.
bool ChangePasswordDialog(ArchiverState& state, int mode, const std::string& typed);

}  // namespace po::archiver
