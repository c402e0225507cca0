#pragma once
// A built post office for the message tests: three local users with
// mailboxes, another post office with a user reached through it, a folder
// of the first user and a bulletin board, added through the engine's own
// upkeep; sessions logged in as one of them on request.

#include <memory>
#include <string>

#include "engine/flat/flat_api.h"
#include "tests/support/post_office_fixture.h"

namespace po::test {

inline constexpr char kSmith[] = "Smith, John";
inline constexpr char kJones[] = "Jones, Ann";
inline constexpr char kBrown[] = "Brown, Cy";
inline constexpr char kBranch[] = "BRANCH";        // another post office
inline constexpr char kFar[] = "Far, Away";        // a user reached through it
inline constexpr char kBoardTitle[] = "General";
inline constexpr char kFolderTitle[] = "Kept";

struct SessionCloser {
  void operator()(Session* session) const {
    LogoutSession(session);
    DeleteSession(session);
  }
};
using LoggedIn = std::unique_ptr<Session, SessionCloser>;

class MessageOfficeTest : public PostOfficeTest {
 protected:
  // Builds the office (the real cipher with `cipher_kind` 1 or 2).
  void BuildOffice(std::uint8_t cipher_kind = 0);
  LoggedIn LogIn(const std::string& name, const std::string& password = "pw");
  // The host path of a user's mailbox file.
  std::string MailboxPath(const std::string& name);

  std::int32_t smith_ = 0;
  std::int32_t jones_ = 0;
  std::int32_t brown_ = 0;
  std::int32_t branch_ = 0;
};

}  // namespace po::test
