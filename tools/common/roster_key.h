#pragma once
// The name under which ROSTER looks a user up among a list's participants,
// who are stored last name first.

#include <string>

namespace po {

// A name with a comma is taken as it stands. Otherwise the last blank after
// the first character splits it, and the key is the part after the blank,
// ", " and the part before it ("Mary Ann Smith" becomes "Smith, Mary Ann").
// A name without such a blank is taken as it stands.
std::string RosterSearchKey(const std::string& user_name);

}  // namespace po
