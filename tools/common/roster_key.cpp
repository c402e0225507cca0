/*
 * Turns a typed user name into the last-name-first key by splitting it at a blank, unless it
 * already has a comma.
 */
#include "tools/common/roster_key.h"

namespace po {

std::string RosterSearchKey(const std::string& user_name) {
  if (user_name.find(',') != std::string::npos) return user_name;
  const std::size_t blank = user_name.size() > 1 ? user_name.rfind(' ') : std::string::npos;
  if (blank == std::string::npos || blank == 0) return user_name;
  return user_name.substr(blank + 1) + ", " + user_name.substr(0, blank);
}

}  // namespace po
