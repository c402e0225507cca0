#pragma once
// The import of a Macintosh file, given as an AppleSingle file, into a
// file item of a draft (its data fork, resource fork and Finder
// information as the item's content streams).
// See vim/applesingle/apple_single_import.h for what it answers; 8 when
// the draft has no item list.

#include "vim/vim_status.h"

namespace po::vim {

class DraftMessage;

VimStatus ImportAppleSingleFile(const char* title, const char* path, DraftMessage& draft);

}  // namespace po::vim
