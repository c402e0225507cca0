/*
 * Keeps session handles in a vector in order of opening, so that removing the front one makes the
 * next oldest the default.
 */
#include "vim/open_sessions.h"

#include <algorithm>
#include <new>

#include "vim/vim_status.h"

namespace po::vim {

int OpenSessionList::Add(VimHandle session) {
  try {
    sessions_.push_back(session);
  } catch (const std::bad_alloc&) {
    return status::kOutOfMemory;
  }
  return status::kSuccess;
}

int OpenSessionList::Remove(VimHandle session) {
  if (sessions_.empty()) return 1;
  std::erase(sessions_, session);
  return 0;
}

}  // namespace po::vim
