/*
 * Sorts engine error codes into the coarser VIM status codes and packs both into one word, so a
 * caller can act on the class while the exact engine code survives.
 */
#include "vim/vim_status.h"

namespace po::vim {
namespace {

std::uint16_t StatusCodeFor(EngineError code) {
  switch (code) {
    case 0: return status::kSuccess;
    case -5: return status::kOutOfMemory;
    case -6: case -7: case -8: case -10: case -11: return status::kInvalidPassword;
    case -9: case -22: case -23: return status::kInvalidHandle;
    case -12: case -17: case -18: case -19: return status::kReadFailure;
    case -16: return status::kInvalidConfiguration;
    case -3: case -20: case -21: case -24: case -25: case -28: case -29: case -34: return status::kWriteFailure;
    case -4: case -15: case -32: case -33: return status::kOpenFailure;
    case -30: case -31: return status::kUnsupportedVersion;
    case -37: return status::kNameExists;
    case -40: return status::kUnknownSelector;
    case -41: return status::kBadArgument;
    // Unlisted codes, such as -2, land here, so no nonzero engine code gets the success status.
    default: return status::kFailure;
  }
}

}  // namespace

// For example, -4 selects kOpenFailure (22, 0x0016) and gives 0xFFFC0016.
VimStatus MapEngineStatus(EngineError code) { return MakeVimStatus(StatusCodeFor(code), code); }

}  // namespace po::vim
