#pragma once
// The temporary item files of the VIM layer, "vim04321.tmp" to
// "vim04399.tmp" in the current directory, that hold a text item turned
// into rich text while a stream reads it. A file is made only where no
// file (nor link) of its name exists, readable by this user alone, so
// nothing another user put there is ever truncated or followed.

#include <cstddef>
#include <cstdint>

#include "platform/dos_error.h"

namespace po::vim {

inline constexpr std::int32_t kFirstTempItemNumber = 4321;
inline constexpr std::int32_t kLastTempItemNumber = 4399;
// "vim%05ld.tmp" and its zero.
inline constexpr std::size_t kTempItemNameSize = 13;

// Creates the file of the first free number (closed again): its name in
// `name` and its number in `*number`, and 0; 1 when no number is free.
int CreateTempItemFile(char (&name)[kTempItemNameSize], std::int32_t* number);
// Deletes the file of that number.
DosError DeleteTempItemFile(std::int32_t number);

}  // namespace po::vim
