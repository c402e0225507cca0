// Drafts made from a message the application holds: replies and
// forwards, and the checks of the call that makes them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/message_poster.h"
#include "tests/vim/draft_fixture.h"
#include "vim/derived_drafts.h"

namespace po::vim {
namespace {

class DerivedDraftTest : public DraftTest {
 protected:
  // John Smith's message to Ann Brown and the user Cent; `subject` empty
  // for none.
  std::uint32_t PostToAnn(const std::string& subject) {
    test::MessageToPost plan;
    plan.subject = subject;
    plan.items = {{1, "Agenda", "Items.\r\n"}};
    plan.recipients = {{"Brown, Ann"}, {kCentUser437}};
    EXPECT_EQ(test::PostMessage(path(), "Smith, John", "pw", plan).error, err::kOk);
    Session* session = CreateSession(path());
    EXPECT_EQ(LoginSession(session, "Brown, Ann", "pw"), err::kOk);
    const std::vector<test::HeldMessage> inbox = test::FolderMessages(session);
    LogoutSession(session);
    DeleteSession(session);
    return inbox.empty() ? 0 : inbox.back().link;
  }

  // Ann Brown's session and the message of her inbox that `link` names.
  std::unique_ptr<MessageHandle> Source(std::uint32_t link) {
    session_ = UserSession();
    auto source = std::make_unique<MessageHandle>(SessionOf(session_), VimRef{link, 0});
    EXPECT_EQ(source->construction_status(), 0u);
    return source;
  }

  VimHandle session_ = VIM_NO_HANDLE;
};

TEST_F(DerivedDraftTest, RepliesAndForwardsWaitForTheEngine) {
  std::unique_ptr<MessageHandle> source = Source(PostToAnn("Plans"));
  EXPECT_EQ(ReplyDraft(*source, false, false).construction_status(), St(16));
  EXPECT_EQ(ReplyDraft(*source, true, true).construction_status(), St(16));
  EXPECT_EQ(ForwardDraft(*source, true).construction_status(), St(16));
  EXPECT_EQ(ForwardDraft(*source, false).construction_status(), St(16));
}

TEST_F(DerivedDraftTest, TheCallTakesOnlyAnOpenedMessage) {
  const VimHandle draft = NewDraft(UserSession());
  VimHandle derived = 77;
  EXPECT_EQ(VIMCreateDerivedMessage(VIM_NO_HANDLE, 77, 0, &derived), St(5));
  EXPECT_EQ(derived, VIM_NO_HANDLE);
  EXPECT_EQ(VIMCreateDerivedMessage(draft, 77, 0, &derived), St(10));
  EXPECT_EQ(VIMCreateDerivedMessage(UserSession(), 33, 0, &derived), St(10));
  EXPECT_EQ(derived, VIM_NO_HANDLE);
}

}  // namespace
}  // namespace po::vim
