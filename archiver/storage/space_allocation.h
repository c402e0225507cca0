#pragma once
// Space in a database file is only ever taken at its end pointer (the long
// at DBP 0). An item never crosses a page boundary nor ends on one, so the
// last two bytes of every page stay free for the page check, and the end
// pointer never stops at 512, so page 1 stays the key block's. The file
// must be locked.

#include <cstdint>

#include "archiver/files/db_file_object.h"

namespace po::archiver {

// The largest item that fits a page under the rule above.
inline constexpr std::uint32_t kLargestItem = 510;

// `size` zeroed bytes; their DBP is stored at `link` unless it is 0.
Dbp AllocateDbSpace(DbFileObject& file, Dbp link, std::uint32_t size);
// The size rounded up to even, holding a copy of `size` bytes of data.
Dbp AppendDbBlob(DbFileObject& file, std::uint32_t size, const void* data);

}  // namespace po::archiver
