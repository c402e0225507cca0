#pragma once
// The root key record: the key record under which the key header of every
// post office's dirvault is enciphered. It is a setting of the whole system,
// never compiled in: every program reads it from the file named by the
// environment variable TWROOTKEY (a 66-byte key record; the README tells
// how to make one). A missing or damaged setting is an error, never taken
// as "plain".

#include <optional>
#include <string>

#include "engine/files/file_cipher.h"
#include "engine/files/key_record.h"

namespace po {

inline constexpr const char* kRootKeyVariable = "TWROOTKEY";

struct RootKeyLoad {
  std::optional<KeyRecord> record;  // set on success
  std::string error;                // the text to show otherwise
};

// Reads the root key record from the file named by TWROOTKEY, through the
// current environment. The error names the variable.
RootKeyLoad LoadRootKey();

// For a program's start: loads the record and installs it; on failure
// writes the error and a line end to standard error and ends the program
// with exit status 1.
void LoadRootKeyOrExit();

// Installs the record that RootKeySource hands out (programs through
// LoadRootKeyOrExit, tests with the record of their fixture).
void InstallRootKey(const KeyRecord& record);
// Forgets the installed record (tests).
void ClearRootKey();

// The root key record as a key source for dirvault: the installed record,
// else the one TWROOTKEY names, loaded and installed now. When neither can
// be had the fatal -15 is raised (the post office cannot be opened).
const FileCipher& RootKeySource();

}  // namespace po
