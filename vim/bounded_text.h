#pragma once
// Caller values are read only within the size the caller gave them.

#include <cstddef>
#include <cstring>

namespace po::vim {

// True when `text` has its terminating zero within its first `size` bytes.
inline bool EndsWithin(const char* text, std::size_t size) { return strnlen(text, size) < size; }

}  // namespace po::vim
