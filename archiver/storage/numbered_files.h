#pragma once
// Files named by number (a directory, a prefix, five characters of the
// number, an optional three-digit extension), and plain files written and
// read as scrambled 512-byte units through the cipher layer.

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace po::archiver {

// Numbers below 100000 in five decimal digits; from 100000 on the
// upper-case hexadecimal of the number plus 0x87960, at least five digits
// (100000 gives A0000). An extension number of 0 gives none.
std::string BuildNumberedFileName(const std::string& directory, const std::string& prefix, std::int32_t number,
                                  int extension);

// Writes in pieces of at most 512 bytes, each scrambled into a work buffer
// first; stops at the first short write; the bytes written.
std::uint32_t WriteScrambledFile(FileHandle handle, std::uint32_t count, const std::uint8_t* data);
// Reads in the writer's pieces and unscrambles them; the bytes read whole.
std::uint32_t ReadScrambledFile(FileHandle handle, std::uint32_t count, std::uint8_t* buffer);
// Stores a byte in the 512-byte buffer; a full buffer is written and the
// counter restarts at 0. False when that write was short.
bool BufferedPutByte(FileHandle handle, std::uint8_t byte, std::uint32_t& fill, std::uint8_t* buffer);

}  // namespace po::archiver
