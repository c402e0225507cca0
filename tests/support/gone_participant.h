#pragma once
// A participant of a public mailing list whose directory entry is gone, as
// a post office holds one when an entry was taken out without its
// participants (by an older program, or by a station that failed half
// way): written straight into the list's participant chain in dirvault,
// in name order, with a user number that no entry has.

#include <cstdint>
#include <string>

#include "tests/support/post_office_builder.h"

namespace po::test {

// The record id of the public mailing list `title` of the built post
// office in `directory`, found under a post-office log-in; 0 when there is
// none.
std::uint32_t PublicListId(const std::string& directory, const PostOfficeSetup& office, const std::string& title);

// Adds the participant `last_first_name` ("Gone, Guy") with the user
// number `user_number` to the public mailing list `title` of the built
// post office in `directory` (whose root key is installed). Empty on
// success, else what failed.
std::string AddGoneParticipant(const std::string& directory, const PostOfficeSetup& office, const std::string& title,
                               const std::string& last_first_name, std::uint32_t user_number);

}  // namespace po::test
