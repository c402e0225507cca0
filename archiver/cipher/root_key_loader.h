#pragma once
// The root key record, a setting of the whole system: the 66-byte key
// record in the file named by the environment variable TWROOTKEY. The
// archiver reads it just before it opens the post office, with the same
// rules and texts as the other programs; its messages go to standard
// output.

#include <optional>
#include <string>

#include "archiver/cipher/cipher_context.h"

namespace po::archiver {

inline constexpr const char* kRootKeyVariable = "TWROOTKEY";

struct RootKeyResult {
  std::optional<KeyRecordBytes> record;  // set on success
  std::string error;                     // the text to show otherwise
};

// Reads and checks the record (kind 0, 1 or 2, key length 64, exactly 66
// bytes) through the current environment.
RootKeyResult ReadRootKeyRecord();

// Reads the record and installs it for the cipher layer; on failure prints
// the text and a line end and ends the program with 1.
void LoadRootKeyOrQuit();

}  // namespace po::archiver
