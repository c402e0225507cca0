// Closing a message handle that was opened to read a message.

#include "vim/call_frame.h"
#include "vim/library_state.h"
#include "vim/vim.h"

namespace po::vim {

extern "C" {

VimStatus VIMCloseMessage(VimHandle message) {
  return RunEntry({.handle = message}, [&](const CallContext& context) {
    if (message == VIM_NO_HANDLE) return MakeVimStatus(status::kBadArgument);
    if (context.Accept(handle_kind::kMessage) == nullptr) return MakeVimStatus(status::kInvalidHandle);
    Handles().Close(message);
    return MakeVimStatus(status::kSuccess);
  });
}

}  // extern "C"

}  // namespace po::vim
