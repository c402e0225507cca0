// Sending drafts: what reaches the recipient, the draft's handle after a
// send, a send that is refused, and texts in the application's character
// set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/message_poster.h"
#include "tests/vim/draft_fixture.h"

namespace po::vim {
namespace {

constexpr std::uint32_t kTo = 97;
constexpr std::uint32_t kByType = 62;
constexpr std::uint32_t kPriority = 71;
constexpr std::uint32_t kReceipt = 79;
constexpr std::uint32_t kLogCopy = 81;
constexpr std::uint32_t kSubject = 91;
constexpr std::uint32_t kCodePage850 = 18;

// Sets a header field that is one 16-bit word; the size passed is therefore 2.
VimStatus SetWord(VimHandle draft, std::uint32_t selector, std::uint16_t value) {
  return VIMSetMessageHeader(draft, selector, sizeof value, &value);
}

// The descriptor's size counts the characters without the terminating zero. The text is taken by
// non-const reference because the descriptor needs a writable pointer, which also lets a caller
// check afterwards that its text was left alone.
VimStatus AddText(VimHandle draft, std::string& text, const char* title) {
  VimBufferDesc desc{};
  desc.size = static_cast<std::uint32_t>(text.size());
  desc.buffer = text.data();
  return VIMSetMessageItem(draft, kByType, "VIM_TEXT", 0, title, &desc);
}

VimStatus AddRecipient(VimHandle draft, const char* name) {
  const VimNameRecord record = NameRecord(26, "", name);
  return VIMSetMessageRecipient(draft, kTo, &record);
}

// The text bodies of the first message of `user`'s inbox, as stored.
std::vector<std::string> TextBodies(const char* directory, const char* user, const char* password) {
  // Reads with an engine session instead of the VIM calls, so the bytes come back as stored,
  // without a conversion to an application's character set. An empty inbox gives an empty list,
  // which then fails the caller's comparison.
  std::vector<std::string> bodies;
  Session* session = CreateSession(directory);
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(LoginSession(session, user, password), err::kOk);
  const std::vector<test::HeldMessage> inbox = test::FolderMessages(session);
  if (!inbox.empty()) {
    for (const test::ReadItem& item : test::ReadMessageContent(session, inbox[0].slot, inbox[0].sequence).items) {
      for (const test::ReadStream& stream : item.streams) {
        // Sub-stream 0 alone is collected; the other streams of an item are passed over.
        if (stream.sub_stream == 0) bodies.push_back(stream.bytes);
      }
    }
  }
  LogoutSession(session);
  DeleteSession(session);
  return bodies;
}

TEST_F(DraftTest, ASentDraftReachesItsRecipient) {
  const VimHandle draft = NewDraft(UserSession());
  // The size of a text field counts its terminating zero: 7 characters and 1.
  EXPECT_EQ(VIMSetMessageHeader(draft, kSubject, 8, "Minutes"), 0u);
  EXPECT_EQ(SetWord(draft, kPriority, 2), 0u);
  EXPECT_EQ(SetWord(draft, kReceipt, 1), 0u);
  std::string text = "We met.\r\n";
  EXPECT_EQ(AddText(draft, text, "Notes"), 0u);

  // Without recipients nothing is sent and the draft stays.
  EXPECT_EQ(VIMSendMessage(draft, nullptr, nullptr), St(1));
  EXPECT_EQ(AddRecipient(draft, "John Smith"), 0u);
  // The address of any variable will do: either of the last two arguments being non-null is
  // refused with 16. These refusals leave the draft as it was, and the plain call after them sends
  // it.
  int reserved = 0;
  EXPECT_EQ(VIMSendMessage(draft, &reserved, nullptr), St(16));
  EXPECT_EQ(VIMSendMessage(draft, nullptr, &reserved), St(16));
  EXPECT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);

  // The handle is gone.
  EXPECT_EQ(VIMSendMessage(draft, nullptr, nullptr), St(10));
  EXPECT_EQ(VIMSetMessageHeader(draft, kSubject, 2, "x"), St(10));
  EXPECT_EQ(VIMCloseMessage(draft), St(10));

  const std::vector<StoredMessageView> inbox = Messages("Smith, John", "pw");
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].subject, "Minutes");
  EXPECT_EQ(inbox[0].author, "Ann Brown");
  EXPECT_EQ(inbox[0].priority, 2);
  EXPECT_EQ(inbox[0].receipt_wanted, 1);
  EXPECT_EQ(inbox[0].item_titles, std::vector<std::string>{"Notes"});
  // Word 0, 1000, 100, the interface level 100, and 0.
  const std::array<std::uint8_t, 12> stamp = {0, 0, 0xE8, 0x03, 100, 0, 100, 0, 0, 0, 0, 0};
  EXPECT_EQ(inbox[0].client_stamp, stamp);
  // The author's copy went into "Message Log".
  EXPECT_EQ(Messages("Brown, Ann", "pw", "Message Log").size(), 1u);
}

TEST_F(DraftTest, NoCopyIntoTheMessageLogWhenTheDraftSaysSo) {
  const VimHandle draft = NewDraft(UserSession());
  // The test above sends without setting this field and finds a copy in the log, so a copy is the
  // default and 0 turns it off.
  EXPECT_EQ(SetWord(draft, kLogCopy, 0), 0u);
  EXPECT_EQ(AddRecipient(draft, "John Smith"), 0u);
  EXPECT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);
  // The recipient's copy is checked as well, so that an empty log cannot come from a send that did
  // nothing.
  EXPECT_EQ(Messages("Smith, John", "pw").size(), 1u);
  EXPECT_TRUE(Messages("Brown, Ann", "pw", "Message Log").empty());
}

TEST_F(DraftTest, TextsOfCodePage850AreStoredInTheMachinesCodePage) {
  // The machine runs code page 437; the application writes 850, whose
  // cent sign 0xBD is 437's 0x9B.
  const VimHandle draft = NewDraft(Open("Brown, Ann", "pw", kCodePage850));
  // An array and not a literal, so that it can be compared after the call.
  char subject[] = "Price 5\xBD";
  EXPECT_EQ(VIMSetMessageHeader(draft, kSubject, sizeof subject, subject), 0u);
  std::string text = "Only 5\xBD\r\n";
  EXPECT_EQ(AddText(draft, text, "Cost \xBD"), 0u);
  // The conversion must work on a copy: the application's own buffers still hold 0xBD after the
  // calls.
  EXPECT_STREQ(subject, "Price 5\xBD");
  EXPECT_EQ(text, "Only 5\xBD\r\n");
  EXPECT_EQ(AddRecipient(draft, "John Smith"), 0u);
  EXPECT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);

  const std::vector<StoredMessageView> inbox = Messages("Smith, John", "pw");
  ASSERT_EQ(inbox.size(), 1u);
  // Subject, item title and item text are each checked, because each is passed in by a different
  // argument.
  EXPECT_EQ(inbox[0].subject, "Price 5\x9B");
  EXPECT_EQ(inbox[0].item_titles, std::vector<std::string>{"Cost \x9B"});
  EXPECT_EQ(TextBodies(path(), "Smith, John", "pw"), std::vector<std::string>{"Only 5\x9B\r\n"});
}

}  // namespace
}  // namespace po::vim
