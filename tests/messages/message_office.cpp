/*
 * Builds a post office in the fixture's directory, then hands out logged-in sessions and mailbox
 * paths for it. BuildOffice has to run first, because it creates the accounts and keeps the user
 * numbers from which MailboxPath makes file names.
 */
#include "tests/messages/message_office.h"

#include <cstdio>

#include "tests/support/list_builder.h"
#include "tests/support/po_admin_builder.h"

namespace po::test {

void MessageOfficeTest::BuildOffice(std::uint8_t cipher_kind) {
  PostOfficeSetup setup;
  setup.root_key = TestKeyRecord(cipher_kind);
  Build(setup);
  {
    // This block ends the administrator's work before ListBuilder opens the same directory to add
    // the board and the folder.
    PostOfficeAdmin admin(*builder_);
    admin.AddLocalUser(kSmith, "pw").AddLocalUser(kJones, "pw").AddLocalUser(kBrown, "pw");
    admin.AddPostOffice(kBranch).AddRemoteUser(kFar, kBranch);
    smith_ = admin.UserNumber(kSmith);
    jones_ = admin.UserNumber(kJones);
    brown_ = admin.UserNumber(kBrown);
    branch_ = admin.UserNumber(kBranch);
    admin.Finish();
  }
  ListBuilder lists(dir_.path(), setup.name, setup.password);
  ASSERT_EQ(lists.AddBoard(kBoardTitle), err::kOk);
  ASSERT_EQ(lists.AddFolders(kSmith, "pw", {kFolderTitle}), err::kOk);
}

LoggedIn MessageOfficeTest::LogIn(const std::string& name, const std::string& password) {
  LoggedIn session(CreateSession(dir_.path().c_str()));
  EXPECT_EQ(LoginSession(session.get(), name.c_str(), password.c_str()), err::kOk) << name;
  return session;
}

std::string MessageOfficeTest::MailboxPath(const std::string& name) {
  // A name other than the first three gives the branch's mailbox, so an unknown name is not
  // reported.
  const std::int32_t number = name == kSmith   ? smith_
                              : name == kJones ? jones_
                              : name == kBrown ? brown_
                                               : branch_;
  char file[16];
  // Numbers are padded to five digits: user 7 has the file usr00007.
  std::snprintf(file, sizeof file, "usr%05d", number);
  return dir_.File(file);
}

}  // namespace po::test
