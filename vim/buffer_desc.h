#pragma once
// The item content descriptor the application hands the VIM layer: its
// content in memory (a buffer) or in a DOS file (a name). It is the record
// of the C interface (vim/vim.h); value-initialise it (`VimBufferDesc d{}`).

#include "vim/vim.h"

namespace po::vim {

using VimBufferDesc = ::VimBufferDesc;

}  // namespace po::vim
