#pragma once
// The import of a Macintosh file, given as an AppleSingle file, into a
// file item of a draft (its data fork, resource fork and Finder
// information as the item's content streams).
//
// This build has no AppleSingle codec: the import refuses the item (16)
// and leaves the draft as it was.

#include "vim/vim_status.h"

namespace po::vim {

class DraftMessage;

VimStatus ImportAppleSingleFile(const char* title, const char* path, DraftMessage& draft);

}  // namespace po::vim
