#pragma once
// The typed ProfileRecord chain hanging from header +70. The first record
// holds 54 data bytes, then its next link (+54) and type (+58); every later
// record holds its next link at +0, its type at +4 and its data from +10.

#include <cstdint>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

inline constexpr Dbp kProfileHeadLink = 70;

// The DBP of the data of the next record of `type` after the cursor (0 to
// start), or 0 at the chain's end; the cursor is left at the record found
// (0 at the end).
Dbp FindProfileRecord(DbFileObject& file, std::uint16_t type, Dbp& cursor);

}  // namespace po::archiver
