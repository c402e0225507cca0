// Drafts made from a message the application holds: replies and
// forwards, and the checks of the call that makes them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/message_poster.h"
#include "tests/vim/draft_fixture.h"
#include "vim/derived_drafts.h"
#include "vim/library_state.h"
#include "vim/message_attributes.h"

namespace po::vim {
namespace {

using Names = std::vector<std::string>;

class DerivedDraftTest : public DraftTest {
 protected:
  // John Smith's message to Ann Brown and the user Cent, with one text
  // item; `subject` empty for none. Its id in Ann Brown's inbox.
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

  // The stored reference count of the message of Ann Brown's inbox that
  // `link` names, read afresh.
  std::int16_t References(std::uint32_t link) {
    Session* session = CreateSession(path());
    EXPECT_EQ(LoginSession(session, "Brown, Ann", "pw"), err::kOk);
    std::int16_t references = -1;
    for (const test::HeldMessage& held : test::FolderMessages(session)) {
      if (held.link == link) references = held.references;
    }
    LogoutSession(session);
    DeleteSession(session);
    return references;
  }

  // The message of Ann Brown's inbox that `link` names, opened by its
  // reference in a session of hers (opened now, after the posts).
  std::unique_ptr<MessageHandle> Source(std::uint32_t link) {
    if (session_ == VIM_NO_HANDLE) session_ = UserSession();
    auto source = std::make_unique<MessageHandle>(SessionOf(session_), VimRef{link, 0});
    EXPECT_EQ(source->construction_status(), 0u);
    return source;
  }

  // Hands a draft made at the object level out as a handle of the
  // session.
  VimHandle Keep(std::unique_ptr<DraftMessage> draft) {
    EXPECT_EQ(draft->construction_status(), 0u);
    return Handles().Add(std::move(draft), session_);
  }

  Names ItemTitles(VimHandle draft) {
    Names titles;
    EngineObject* items = DraftOf(draft)->Items();
    for (std::uint32_t id = FirstEntry(items); id != 0; id = NextEntry(items)) {
      char title[64] = {};
      GetAttribute(items, message_attr::kTitle, title, sizeof title);
      titles.push_back(title);
    }
    return titles;
  }

  VimHandle session_ = VIM_NO_HANDLE;
};

TEST_F(DerivedDraftTest, AReplyAnswersTheAuthorOrEveryone) {
  std::unique_ptr<MessageHandle> source = Source(PostToAnn("Plans"));

  const VimHandle reply = Keep(std::make_unique<ReplyDraft>(*source, false, false));
  EXPECT_EQ(DraftOf(reply)->Kind(), handle_kind::kReplyDraft);
  EXPECT_TRUE(DraftOf(reply)->Accepts(handle_kind::kDraft));
  EXPECT_EQ(DraftRecipients(reply), Names{"John Smith"});
  EXPECT_EQ(DraftText(reply, message_attr::kSubject), "Re: Plans");
  EXPECT_TRUE(ItemTitles(reply).empty());

  // To all (the replying user left out), with the items.
  const VimHandle to_all = Keep(std::make_unique<ReplyDraft>(*source, true, true));
  EXPECT_EQ(DraftRecipients(to_all), (Names{kCentUser437, "John Smith"}));
  EXPECT_EQ(ItemTitles(to_all), Names{"Agenda"});

  // A reply is sent like any draft.
  EXPECT_EQ(VIMSendMessage(reply, nullptr, nullptr), 0u);
  const std::vector<StoredMessageView> johns = Messages("Smith, John", "pw");
  ASSERT_EQ(johns.size(), 1u);
  EXPECT_EQ(johns[0].subject, "Re: Plans");
  EXPECT_EQ(johns[0].author, "Ann Brown");
}

TEST_F(DerivedDraftTest, AForwardTakesTheSubjectAndTheItems) {
  const std::uint32_t plans_link = PostToAnn("Plans");
  const std::uint32_t untitled_link = PostToAnn("");
  std::unique_ptr<MessageHandle> plans = Source(plans_link);
  const VimHandle forward = Keep(std::make_unique<ForwardDraft>(*plans, true));
  EXPECT_EQ(DraftOf(forward)->Kind(), handle_kind::kForwardDraft);
  EXPECT_EQ(DraftText(forward, message_attr::kSubject), "Plans");
  EXPECT_EQ(ItemTitles(forward), Names{"Agenda"});
  EXPECT_TRUE(DraftRecipients(forward).empty());

  // A message without a subject gives one without; without the forward
  // flag it is a new message with the source's items.
  std::unique_ptr<MessageHandle> untitled = Source(untitled_link);
  const VimHandle plain = Keep(std::make_unique<ForwardDraft>(*untitled, false));
  EXPECT_EQ(DraftOf(plain)->Kind(), handle_kind::kForwardDraft);
  EXPECT_EQ(DraftText(plain, message_attr::kSubject), "");
  EXPECT_EQ(ItemTitles(plain), Names{"Agenda"});

  const VimNameRecord john = NameRecord(26, "", "John Smith");
  EXPECT_EQ(VIMSetMessageRecipient(forward, 97, &john), 0u);
  EXPECT_EQ(VIMSendMessage(forward, nullptr, nullptr), 0u);
  const std::vector<StoredMessageView> johns = Messages("Smith, John", "pw");
  ASSERT_EQ(johns.size(), 1u);
  EXPECT_EQ(johns[0].subject, "Plans");
}

TEST_F(DerivedDraftTest, AForwardClosedUnsentGivesItsSourceBack) {
  const std::uint32_t link = PostToAnn("Plans");
  const std::int16_t before = References(link);
  std::unique_ptr<MessageHandle> source = Source(link);
  const VimHandle forward = Keep(std::make_unique<ForwardDraft>(*source, true));
  // The forward holds the source and shares its item's streams.
  EXPECT_GT(References(link), before);
  EXPECT_EQ(VIMCloseMessage(forward), 0u);
  EXPECT_EQ(References(link), before);
}

TEST_F(DerivedDraftTest, TheCallTakesOnlyAnOpenedMessage) {
  session_ = UserSession();
  const VimHandle draft = NewDraft(session_);
  VimHandle derived = 77;
  EXPECT_EQ(VIMCreateDerivedMessage(VIM_NO_HANDLE, 77, 0, &derived), St(5));
  EXPECT_EQ(derived, VIM_NO_HANDLE);
  EXPECT_EQ(VIMCreateDerivedMessage(draft, 77, 0, &derived), St(10));
  EXPECT_EQ(VIMCreateDerivedMessage(session_, 33, 0, &derived), St(10));
  EXPECT_EQ(derived, VIM_NO_HANDLE);
}

}  // namespace
}  // namespace po::vim
