// Return receipts sent by the message cursor on a built post office: the
// receipt's subject, body and type-21 field as its recipient reads them,
// when each of the cursor's changes sends one, and a receipt that cannot
// be delivered leaving nothing stored.

#include "messages/lists/receipt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/date_time.h"
#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "messages/lists/message_link.h"
#include "messages/lists/msg.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"
#include "tests/support/record_message.h"
#include "tests/support/temp_dir.h"

namespace po::test {
namespace {

// Checks the return receipts that go out when Smith marks a message from Brown as read or deletes
// it unread. Brown posts first; Smith's session then works through a message cursor opened under
// his inbox, and Brown's mailbox is read in a session of its own to see what arrived.
// OpenSmithInbox has to run before MarkRead and LinkFlags, because both act on the message that
// cursor stands on. Opened objects are held in unique_ptrs whose deleter calls CloseObject.
struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

TEST(ReceiptText, SubjectAndBody) {
  // FromParts takes day, month, year, so 31, 12, 99 is printed as 12/31/99, and 23:59 becomes
  // 11:59PM.
  EXPECT_EQ(Receipt::SubjectFor(DateStamp::FromParts(31, 12, 99).Packed(), TimeStamp::FromParts(23, 59, 0).Packed()),
            "Receipt of 12/31/99 11:59PM message");
  // No part of the date is padded, but the minutes are: 5, 3, 5 gives 3/5/5 and 0:07:30 gives
  // 12:07AM. Hour 0 is shown as 12 and the seconds are dropped.
  EXPECT_EQ(Receipt::SubjectFor(DateStamp::FromParts(5, 3, 5).Packed(), TimeStamp::FromParts(0, 7, 30).Packed()),
            "Receipt of 3/5/5 12:07AM message");
  EXPECT_EQ(Receipt::BodyFor("Budget"), "Re:Budget\r\n");
  EXPECT_EQ(Receipt::BodyFor(""), "Re:\r\n");
}

class ReceiptTest : public MessageOfficeTest {
 protected:
  void SetUp() override { BuildOffice(); }

  // Brown's message to Smith asking for a receipt.
  PostedMessage PostBudget() {
    MessageToPost plan;
    plan.subject = "Budget";
    plan.recipients = {{kSmith, 8}};
    plan.receipt = true;
    // The same moment as in the first text check above, so the delivered receipt must carry that
    // subject.
    plan.date = DateStamp::FromParts(31, 12, 99).Packed();
    plan.time = TimeStamp::FromParts(23, 59, 0).Packed();
    const PostedMessage posted = PostMessage(dir_.path(), kBrown, "pw", plan);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning PostedMessage cannot do.
    EXPECT_EQ(posted.error, err::kOk);
    return posted;
  }
  // Leaves the cursor on the first message. A failed ASSERT in here ends this helper, not the test
  // that called it.
  void OpenSmithInbox() {
    inbox_.reset(OpenObject(smith(), nullptr, object_type::kInbox));
    messages_.reset(OpenObject(smith(), inbox_.get(), object_type::kMessages));
    ASSERT_NE(FirstEntry(messages_.get()), 0u);
  }
  std::vector<HeldMessage> BrownsInbox() {
    LoggedIn brown = LogIn(kBrown);
    return FolderMessages(brown.get());
  }
  // The receipt is a side effect of this write; the returned code is that of the change to the
  // mark.
  std::int16_t MarkRead() {
    const std::uint16_t read = 1;
    return SetAttribute(messages_.get(), msg_attr::kReadMark, &read);
  }
  // The attribute that MarkRead writes as 1 reads back as the link's whole flag word, so the tests
  // mask the bits they need.
  std::uint16_t LinkFlags() {
    std::uint16_t flags = 0;
    EXPECT_EQ(GetAttribute(messages_.get(), msg_attr::kReadMark, &flags, sizeof flags), err::kOk);
    return flags;
  }
  std::uint32_t StoredMessages() { return smith()->post_office_table()->ReadLong(header::kStoredMessages); }
  // Logged in on first use, after the messages it reads were posted.
  Session* smith() {
    if (!smith_session_) smith_session_ = LogIn(kSmith);
    return smith_session_.get();
  }

  // Members are destroyed in reverse order: the message cursor closes before the inbox, the inbox
  // before Smith's session, and in_scratch_ goes before the directory whose path it was given.
  // Keep this order when adding members.
  TempDir scratch_;
  ScopedCurrentDirectory in_scratch_{scratch_.path()};
  LoggedIn smith_session_;
  Object inbox_;
  Object messages_;
};

TEST_F(ReceiptTest, MarkingReadSendsTheReceiptToTheAuthor) {
  PostBudget();
  {
    Object folders(OpenObject(smith(), nullptr, object_type::kFolders));
    // The folder must exist for the check below to mean something: sending a receipt must not file
    // a copy in it.
    ASSERT_EQ(AddNamedEntry(folders.get(), "Message Log"), err::kOk);
  }
  OpenSmithInbox();
  ASSERT_EQ(LinkFlags() & link_flag::kReceiptWanted, link_flag::kReceiptWanted);
  ASSERT_EQ(MarkRead(), err::kOk);
  // Comparing both bits with kRead alone shows two things at once: the read bit is set and the
  // request bit is cleared.
  EXPECT_EQ(LinkFlags() & (link_flag::kReceiptWanted | link_flag::kRead), link_flag::kRead);
  // With the request bit gone the second marking sends nothing, which the single message in
  // Brown's inbox confirms below.
  ASSERT_EQ(MarkRead(), err::kOk) << "owed once";

  const std::vector<HeldMessage> brown = BrownsInbox();
  ASSERT_EQ(brown.size(), 1u);
  EXPECT_EQ(brown[0].subject, "Receipt of 12/31/99 11:59PM message");
  EXPECT_EQ(brown[0].author, "John Smith");
  EXPECT_EQ(brown[0].references, 1) << "no copy in \"Message Log\"";
  EXPECT_EQ(brown[0].flags & link_flag::kReceiptWanted, 0) << "a receipt asks for none";
  EXPECT_TRUE(FolderMessages(smith(), "Message Log").empty());

  LoggedIn reader = LogIn(kBrown);
  const MessageContent content = ReadMessageContent(reader.get(), brown[0].slot, brown[0].sequence);
  ASSERT_EQ(content.items.size(), 1u);
  EXPECT_EQ(content.items[0].type, 1);
  std::vector<std::string> bodies;
  for (const ReadStream& stream : content.items[0].streams) {
    // Just the streams numbered 0 are compared as body text; others of the item are passed over.
    if (stream.sub_stream == 0) bodies.push_back(stream.bytes);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"Re:Budget\r\n"}));

  HeadBuf record(reader.get(), brown[0].slot, brown[0].sequence);
  const std::uint32_t subject = record.FindField(field_code::kSubjectText);
  ASSERT_NE(subject, 0u);
  // The position matters as well as the presence: the receipt field must directly follow the
  // subject text.
  const std::uint32_t behind = record.NextField(subject);
  EXPECT_EQ(record.FieldType(behind), field_type::kIsReceipt);
  EXPECT_EQ(record.FieldLength(behind), 0) << "the request carried no data";
  EXPECT_EQ(record.FindField(field_code::kReceiptWanted), 0u);
}

TEST_F(ReceiptTest, TheReceiptRepeatsTheRequestsDataAndDeletingUnreadSendsIt) {
  // Another station's program may put data into its request field.
  const std::uint8_t data[3] = {1, 2, 3};
  // Two messages, because the first is deleted with receipts on and the second after the mode is
  // switched off.
  for (const char* subject : {"First", "Second"}) {
    LoggedIn brown = LogIn(kBrown);
    Object message(OpenObject(brown.get(), nullptr, object_type::kMessages));
    ASSERT_EQ(SetAttribute(message.get(), msg_attr::kSubject, subject), err::kOk);
    HeadStrm* held = nullptr;
    // This hands out the record of the message being composed, not a copy, so the field inserted
    // below is sent with it.
    ASSERT_EQ(GetAttribute(message.get(), msg_attr::kRecord, &held, sizeof held), err::kOk);
    auto* record = static_cast<HeadBuf*>(held);
    const std::uint32_t author = record->FindField(field_code::kAuthor);
    // The new field takes the author's offset and pushes the author back, so the same offset then
    // addresses the new field's data.
    ASSERT_TRUE(record->InsertField(author, field_code::kReceiptWanted, sizeof data));
    std::memcpy(record->MutableFieldData(author), data, sizeof data);
    Object to(OpenObject(brown.get(), message.get(), object_type::kRecipients));
    Object smith_entry(OpenObject(brown.get(), nullptr, object_type::kDirectory));
    ASSERT_NE(FindEntry(smith_entry.get(), kTitle, kSmith, find_mode::kExact), 0u);
    ASSERT_EQ(AddFromObject(to.get(), smith_entry.get(), 8, nullptr), err::kOk);
    ASSERT_EQ(SendMessage(message.get()), err::kOk);
  }
  OpenSmithInbox();
  // Deleted while still unread. The cursor is not moved before the second delete, so it must be
  // left standing on the remaining message.
  ASSERT_EQ(DeleteEntry(messages_.get()), err::kOk);
  std::vector<HeldMessage> brown = BrownsInbox();
  ASSERT_EQ(brown.size(), 1u);
  {
    LoggedIn reader = LogIn(kBrown);
    HeadBuf record(reader.get(), brown[0].slot, brown[0].sequence);
    const std::uint32_t field = record.FindField(field_code::kIsReceipt);
    ASSERT_NE(field, 0u);
    // The three bytes of the request come back in the receipt's own field, length and content
    // unchanged.
    ASSERT_EQ(record.FieldLength(field), sizeof data);
    EXPECT_EQ(std::memcmp(record.FieldData(field), data, sizeof data), 0);
  }

  SetReceiptMode(smith(), 0);
  ASSERT_EQ(DeleteEntry(messages_.get()), err::kOk);
  EXPECT_EQ(BrownsInbox().size(), 1u) << "with the receipt mode off deleting sends none";
}

TEST_F(ReceiptTest, AReceiptThatCannotBeDeliveredLeavesNothingStored) {
  PostBudget();
  // Removed after posting, so that the message reaches Smith but its receipt finds no mailbox
  // file.
  ASSERT_EQ(std::remove(MailboxPath(kBrown).c_str()), 0);
  OpenSmithInbox();
  // Taken just before the change, so a receipt record left behind by the failed delivery would
  // show as a higher count.
  const std::uint32_t stored = StoredMessages();
  ASSERT_EQ(MarkRead(), err::kOk) << "the caller's change stands";
  EXPECT_EQ(LinkFlags() & (link_flag::kReceiptWanted | link_flag::kRead), link_flag::kRead);
  EXPECT_EQ(StoredMessages(), stored);
}

}  // namespace
}  // namespace po::test
