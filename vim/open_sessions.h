#pragma once
// The sessions that open calls handed out, in the order they were opened.
// The oldest one still open is the default session, which the calls that
// may be given no session use.

#include <vector>

#include "vim/vim.h"

namespace po::vim {

class OpenSessionList {
 public:
  // Records a newly opened session: 0, or 8 when there is no memory for
  // it (the session then works but never becomes the default).
  int Add(VimHandle session);
  // Forgets the session: 1 when the list is empty, else 0 (also for a
  // session that is not in it).
  int Remove(VimHandle session);
  // The oldest open session, or VIM_NO_HANDLE.
  VimHandle Default() const { return sessions_.empty() ? VIM_NO_HANDLE : sessions_.front(); }
  void Clear() { sessions_.clear(); }

 private:
  std::vector<VimHandle> sessions_;  // oldest first
};

}  // namespace po::vim
