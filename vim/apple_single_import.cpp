#include "vim/apple_single_import.h"

namespace po::vim {

VimStatus ImportAppleSingleFile(const char*, const char*, DraftMessage&) {
  return MakeVimStatus(status::kNotSupported);
}

}  // namespace po::vim
