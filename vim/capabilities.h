#pragma once
// What VIMQueryCapability answers about this implementation.

#include <cstdint>

#include "vim/vim_status.h"

namespace po::vim {

inline constexpr std::uint32_t kMailSystemNameCapability = 72;

// Writes the answer to `selector` into the buffer of `size` bytes: 5 when
// it is smaller than the answer's number, 6 when the mail system's name
// and its zero do not fit, 12 for a selector that is not known.
VimStatus QueryCapability(std::uint32_t selector, std::uint16_t size, void* buffer);

}  // namespace po::vim
