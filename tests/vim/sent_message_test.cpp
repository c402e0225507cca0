// Mail composed and sent through the VIM calls, read back through them
// alone; drafts made from opened messages.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/vim/applesingle/apple_single_files.h"
#include "tests/vim/mail_fixture.h"
#include "tests/vim/rtf/rtf_documents.h"
#include "vim/vim_status.h"

namespace po::vim {
namespace {

// Starts from a zeroed record, so the fields not set here are empty. strcpy does not check for
// room: the name and its zero must fit the address field.
VimNameRecord User(const char* name) {
  VimNameRecord record{};
  record.entity_type = 26;
  std::strcpy(record.name.address, name);
  return record;
}

using SentMessageTest = MailTest;

TEST_F(SentMessageTest, AMessageSentThroughTheCallsIsReadBackThroughThem) {
  VimHandle smith = Open("John Smith", "pw");
  VimHandle draft = VIM_NO_HANDLE;
  ASSERT_EQ(VIMCreateMessage(smith, "VIM_MAIL", &draft), 0u);
  ASSERT_EQ(VIMSetMessageHeader(draft, 91, 9, "Minutes"), 0u);
  // Priority 0 is sent, and the variable that receives it later starts at 9, so a call that left
  // the field unwritten would be noticed.
  const std::uint16_t low = 0;
  ASSERT_EQ(VIMSetMessageHeader(draft, 71, sizeof low, &low), 0u);
  const VimNameRecord ann = User("Ann Brown");
  const VimNameRecord smith_himself = User("John Smith");
  ASSERT_EQ(VIMSetMessageRecipient(draft, 97, &ann), 0u);
  // The sender also addresses himself, in class 10, so that the two recipient classes can be told
  // apart when they are read back.
  ASSERT_EQ(VIMSetMessageRecipient(draft, 10, &smith_himself), 0u);
  std::string text = "We met.\r\nWe agreed.\r\n";
  // The text's size leaves out the terminating zero; the file name is null because the content
  // comes from memory.
  VimBufferDesc memory{static_cast<std::uint32_t>(text.size()), text.data(), 0, nullptr};
  ASSERT_EQ(VIMSetMessageItem(draft, 62, "VIM_TEXT", 0, "Notes", &memory), 0u);
  ASSERT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);

  const VimRef minutes = Find("Minutes");
  ASSERT_NE(minutes.id, 0u);
  VimHandle opened = OpenMessage(minutes);
  char subject[32] = {};
  char author[32] = {};
  std::uint16_t priority = 9;
  VimNameRecord author_record{};
  // Each entry is a selector, the room in bytes and the place for the answer. Selector 35 gives
  // the author's bare name, while 34 fills a name record whose address also carries the post
  // office.
  VimAttrDesc header[] = {{91, sizeof subject, subject},
                          {35, sizeof author, author},
                          {71, sizeof priority, &priority},
                          {34, sizeof author_record, &author_record}};
  ASSERT_EQ(VIMGetMessageHeader(opened, 4, header), 0u);
  EXPECT_STREQ(subject, "Minutes");
  EXPECT_STREQ(author, "John Smith");
  EXPECT_EQ(priority, 0);
  EXPECT_STREQ(author_record.address, "John Smith at HEADOFFICE");

  // Each class is listed by itself. count goes in as 2, the room offered, and comes back as 1,
  // which shows that the recipient of the other class is not mixed in.
  for (const auto& [recipient_class, name] : {std::pair<std::uint32_t, const char*>{97, "Ann Brown"},
                                              std::pair<std::uint32_t, const char*>{10, "John Smith"}}) {
    char names[2][32] = {};
    VimAttrDesc descriptor{53, sizeof names[0], names};
    VimRef position{0, 0};
    std::uint16_t count = 2;
    std::uint16_t more = 0;
    ASSERT_EQ(VIMEnumerateMessageRecipients(opened, recipient_class, &position, 1, 1, &descriptor, &count, &more),
              0u);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], name);
  }
  const std::vector<VimItemRecord> items = Items(opened);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(items[0].title, "Notes");
  EXPECT_STREQ(items[0].type, "VIM_TEXT");
  std::string read(64, 0);
  VimBufferDesc content{64, read.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(opened, VimRef{items[0].id, items[0].item_type}, nullptr, 55, &content), 0u);
  // The call replaces the 64 in size with the number of bytes it delivered, here 21, so only that
  // part of the buffer is compared.
  EXPECT_EQ(read.substr(0, content.size), text);
  EXPECT_EQ(VIMCloseMessage(opened), 0u);
}

TEST_F(SentMessageTest, DraftsAreMadeFromOpenedMessages) {
  VimHandle budget = OpenMessage(Find("Budget report"));
  // Starts at a value that is not the empty handle, to show that a refused call resets it.
  VimHandle draft = 3;
  EXPECT_EQ(VIMCreateDerivedMessage(budget, 33, 2, &draft), St(5)) << "a forward takes flag bit 0 only";
  EXPECT_EQ(draft, VIM_NO_HANDLE);

  // A reply with all recipients and the items.
  VimHandle lunch = OpenMessage(Find("Lunch plans"));
  // Flags 6 are 4 for all recipients and 2 for the items; further down, 4 alone gives a reply to
  // all without the items.
  ASSERT_EQ(VIMCreateDerivedMessage(lunch, 77, 6, &draft), 0u);
  ASSERT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);
  VimHandle smith = Open("John Smith", "pw");
  VimHandle smith_box = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessageContainer(smith, nullptr, &smith_box), 0u);
  char subject[64] = {};
  VimRef reference{};
  VimAttrDesc descriptors[] = {{91, sizeof subject, subject}, {76, sizeof reference, &reference}};
  VimRef position{0, 0};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  // A zero position with step -1 starts at the newest message: the same call finds this reply now
  // and the reply to "Budget report" after the second send.
  ASSERT_EQ(VIMEnumerateMessages(smith_box, &position, -1, 2, descriptors, &count, 58, nullptr, 0, &more), 0u);
  ASSERT_EQ(count, 1);
  EXPECT_NE(std::string(subject).find("Lunch plans"), std::string::npos) << subject;
  VimHandle reply = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessage(smith_box, reference, nullptr, &reply), 0u);
  EXPECT_EQ(Items(reply).size(), 1u) << "the items came along";

  // A reply to all of a message whose author copied himself: the author
  // is among the recipients already, and is answered once.
  ASSERT_EQ(VIMCreateDerivedMessage(budget, 77, 4, &draft), 0u);
  ASSERT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);
  VimRef budget_reply{0, 0};
  VimAttrDesc reply_descriptors[] = {{91, sizeof subject, subject}, {76, sizeof budget_reply, &budget_reply}};
  // Position and count are changed by the call, so both are set again before the next listing.
  // Left as they were, the listing would go on from where the first one stopped.
  position = VimRef{0, 0};
  count = 1;
  ASSERT_EQ(VIMEnumerateMessages(smith_box, &position, -1, 2, reply_descriptors, &count, 58, nullptr, 0, &more), 0u);
  ASSERT_EQ(count, 1);
  EXPECT_NE(std::string(subject).find("Budget report"), std::string::npos) << subject;

  // A forward carrying the message along.
  ASSERT_EQ(VIMCreateDerivedMessage(budget, 33, 1, &draft), 0u);
  // This draft is never sent, so its handle has to be closed; a successful send ends the handle by
  // itself.
  EXPECT_EQ(VIMCloseMessage(draft), 0u);

  // An attached message gives no draft.
  VimHandle forward = OpenMessage(Find("Fwd: Budget"));
  const std::vector<VimItemRecord> attached = Items(forward, 13, 56);
  ASSERT_EQ(attached.size(), 1u);
  VimHandle inner = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenAttachedMessage(forward, VimRef{attached[0].id, 0}, &inner), 0u);
  // The answer is 10, the status that a draft's handle also gives once it has been sent.
  EXPECT_EQ(VIMCreateDerivedMessage(inner, 77, 0, &draft), St(10));
}

// A rich-text document put into a draft and sent comes back as a text item:
// its text as plain text, and as rich text a document whose lines and runs
// are the ones the original gives.
TEST_F(SentMessageTest, ARichTextItemIsReadBackWithItsTextAndRuns) {
  // The space right after a control word belongs to that word. "\\b0  again" therefore has two:
  // the first ends \b0 and the second is text, giving "bold again".
  std::string document =
      "{\\rtf1\\ansi {\\colortbl;\\red0\\green0\\blue0;}\\cb1 Plain \\b bold\\b0  again\\par "
      "A second \\ul underlined\\ul0  line.\\par }";
  VimHandle smith = Open("John Smith", "pw");
  VimHandle draft = VIM_NO_HANDLE;
  ASSERT_EQ(VIMCreateMessage(smith, "VIM_MAIL", &draft), 0u);
  ASSERT_EQ(VIMSetMessageHeader(draft, 91, 7, "Styled"), 0u);
  const VimNameRecord ann = User("Ann Brown");
  ASSERT_EQ(VIMSetMessageRecipient(draft, 97, &ann), 0u);
  VimBufferDesc memory{static_cast<std::uint32_t>(document.size()), document.data(), 0, nullptr};
  ASSERT_EQ(VIMSetMessageItem(draft, 62, "VIM_RTF", 0, "Styled text", &memory), 0u);
  ASSERT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);

  VimHandle opened = OpenMessage(Find("Styled"));
  const std::vector<VimItemRecord> items = Items(opened);
  ASSERT_EQ(items.size(), 1u);
  const VimRef item{items[0].id, items[0].item_type};
  std::string plain(1000, 0);
  VimBufferDesc text{1000, plain.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(opened, item, "VIM_TEXT", 55, &text), 0u);
  plain.resize(text.size);
  // Compares the beginning only, since rfind with position 0 matches nowhere else; whatever
  // follows the two lines, such as the end of the document, is left open.
  EXPECT_EQ(plain.rfind("Plain bold again\r\nA second underlined line.\r\n", 0), 0u) << plain;

  std::string rich(8000, 0);
  VimBufferDesc rtf{8000, rich.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(opened, item, "VIM_RTF", 55, &rtf), 0u);
  rich.resize(rtf.size);
  const test::ReadDocument sent = test::ReadWholeDocument(document);
  const test::ReadDocument back = test::ReadWholeDocument(rich);
  // Both readings must be accepted before their lines are compared.
  ASSERT_TRUE(sent.accepted);
  ASSERT_TRUE(back.accepted) << rich;
  // A written document gains a line from its closing \par, so at least two lines are asked for and
  // the first two compared.
  ASSERT_GE(back.lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(back.lines[i], sent.lines[i]) << i;
}

TEST_F(SentMessageTest, AMacintoshFileIsReadBackAsAnAppleSingleFile) {
  std::string data(1500, 'D');
  // The pattern repeats every 23 bytes and 300 is not a multiple of that, so a piece that is
  // repeated, lost or out of place in the stream reading below changes the data.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 23);
  const std::string finder(16, 'F');
  // The unnamed stream is destroyed at the end of this statement, so the file is written out and
  // closed before the draft takes it in. Entry 1 is the data fork and entry 9 the Finder
  // information.
  std::ofstream("mac.as", std::ios::binary) << test::AppleSingleFileOf({{1, data}, {9, finder}});
  VimHandle smith = Open("John Smith", "pw");
  VimHandle draft = VIM_NO_HANDLE;
  ASSERT_EQ(VIMCreateMessage(smith, "VIM_MAIL", &draft), 0u);
  ASSERT_EQ(VIMSetMessageHeader(draft, 91, 9, "Mac file"), 0u);
  const VimNameRecord ann = User("Ann Brown");
  ASSERT_EQ(VIMSetMessageRecipient(draft, 97, &ann), 0u);
  // With a file name in the descriptor there is no buffer, and the size stays 0.
  VimBufferDesc file{0, nullptr, 0, "mac.as"};
  ASSERT_EQ(VIMSetMessageItem(draft, 6, nullptr, 5, "Chart", &file), 0u);
  ASSERT_EQ(VIMSendMessage(draft, nullptr, nullptr), 0u);

  VimHandle opened = OpenMessage(Find("Mac file"));
  const std::vector<VimItemRecord> items = Items(opened);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item_class, 6u);
  // No type was named when the item was set; the stored item still answers with one.
  EXPECT_STREQ(items[0].type, "TWMAC");
  const VimRef item{items[0].id, items[0].item_type};
  std::string plain(4000, 0);
  VimBufferDesc data_fork{4000, plain.data(), 0, nullptr};
  // Form 55 gives the data fork alone, without the AppleSingle header or the Finder entry.
  ASSERT_EQ(VIMGetMessageItem(opened, item, nullptr, 55, &data_fork), 0u);
  EXPECT_EQ(plain.substr(0, data_fork.size), data);

  // Read form 5 gives an AppleSingle file, also in pieces through a stream.
  std::string whole(8000, 0);
  VimBufferDesc apple{8000, whole.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(opened, item, nullptr, 5, &apple), 0u);
  whole.resize(apple.size);
  // The layout and the data entry are checked, not equality with mac.as, so the file written back
  // may arrange its entries differently.
  const test::CheckedFile checked = test::CheckAppleSingleLayout(whole);
  EXPECT_TRUE(checked.problems.empty());
  EXPECT_EQ(checked.entries.at(1), data);
  VimHandle stream = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessageItem(opened, item, nullptr, 5, &stream), 0u);
  VimStatus status = 0;
  // Pieces of 300 bytes go across the boundaries of header and entries. The loop ends on status
  // 24, and the pieces put together must equal what the single call gave.
  const std::string pieces = ReadStreamToEnd(stream, 300, &status);
  EXPECT_EQ(status, St(24));
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(VIMCloseItemStream(stream), 0u);
}

}  // namespace
}  // namespace po::vim
