// Replies and forwards made from stored messages through the factory, on
// a built post office: the reply subject, reply to all, and a forward
// sent, read by its recipient and released, with the stored reference
// counts of the source checked at every step.

#include "messages/lists/reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/db_header.h"
#include "engine/files/msg_pt.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "messages/items/for_seg.h"
#include "messages/lists/adr.h"
#include "messages/lists/forward.h"
#include "messages/lists/msg.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"
#include "tests/support/record_message.h"
#include "tests/support/temp_dir.h"

namespace po::test {
namespace {

// Checks replies and forwards opened under a message cursor or under the session itself, from
// composing to what the recipient reads. A test posts a source message, logs in its reader, stands
// messages_ on it through OpenContainer, and opens a reply, forward or new message with that
// cursor as parent. Sharing the source's content raises the reference count in its stored record,
// and closing the composed message lowers it again, so the counts are compared before and after
// closing. OpenContainer must come first, since the messages are made from the one messages_
// stands on.
struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

TEST(ReplySubject, PrefixesAreCountedAndTakenOff) {
  // The counts of leading prefixes are added up and one is added for the reply: "RE: re: Hello"
  // has 1 + 1, giving Re[3]. Case is ignored and no blank is needed, but a colon is, so "Re[2] x"
  // is left alone. Counting stops at the first text that is no prefix, which is why "Re: Re[0]: x"
  // keeps its Re[0]. A huge count is capped at 99999999, so the reply shows 100000000.
  const struct {
    const char* subject;
    const char* reply;
  } cases[] = {
      {"Hello", "Re: Hello"},
      {"Re: Hello", "Re[2]: Hello"},
      {"Re[2]: Hello", "Re[3]: Hello"},
      {"RE: re: Hello", "Re[3]: Hello"},
      {"re:hello", "Re[2]: hello"},
      {"Re[9]: x", "Re[10]: x"},
      {"Re[0]: x", "Re: Re[0]: x"},  // a count of 0 is no prefix
      {"Re: Re[0]: x", "Re[2]: Re[0]: x"},
      {"Re::  Hello", "Re[2]: Hello"},
      {"Re[]: x", "Re: Re[]: x"},
      {"Re[2] x", "Re: Re[2] x"},
      {"Regards", "Re: Regards"},
      {"", "Re: "},
      {"Re[99999999999999999999]: x", "Re[100000000]: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeReplySubject(c.subject), c.reply) << c.subject;
}

// The reference count a stored record carries now; -1 when it is gone.
int References(Session* session, std::uint32_t slot, std::uint32_t sequence) {
  // Built anew for every call, so the count comes from a fresh load and not from a header read
  // before the change under test.
  HeadStrm record(session, slot, sequence);
  return record.Load() != 0 ? record.header().reference_count : -1;
}

std::string Text(EngineObject* object, AttributeCode code) {
  char text[256] = {};
  // A missing subject is shown as "(none)", which keeps it apart from one that is present but
  // empty.
  if (GetAttribute(object, code, text, sizeof text) != err::kOk) return "(none)";
  return text;
}

// Each address of the list as "kind display".
std::vector<std::string> Addresses(Session* session, EngineObject* message) {
  std::vector<std::string> shown;
  Object list(OpenObject(session, message, object_type::kRecipients));
  for (std::uint32_t id = FirstEntry(list.get()); id != 0; id = NextEntry(list.get())) {
    std::uint32_t kind = 0;
    // Each address's kind is read through this attribute and printed in hex, so a To recipient
    // appears as "0x8 Cy Brown".
    GetAttribute(list.get(), 0x40000006, &kind, sizeof kind);
    char text[128] = {};
    GetAttribute(list.get(), Adr::kDisplayName, text, sizeof text);
    char line[160];
    std::snprintf(line, sizeof line, "%#x %s", kind, text);
    shown.push_back(line);
  }
  return shown;
}

class ReplyForwardTest : public MessageOfficeTest {
 protected:
  void SetUp() override { BuildOffice(); }

  PostedMessage Post(const std::string& from, const MessageToPost& plan) {
    PostedMessage posted = PostMessage(dir_.path(), from, "pw", plan);
    // EXPECT, as the function returns a value; the subject tells which post failed.
    EXPECT_EQ(posted.error, err::kOk) << plan.subject;
    return posted;
  }
  // Brown's message to Smith with one text item.
  PostedMessage PostFiguresToSmith(const std::string& subject) {
    MessageToPost plan;
    plan.subject = subject;
    // One item with one text, so a reply that shares it adds exactly one reference to the source.
    plan.items = {{1, "Figures", "1999: 12,000"}};
    plan.recipients = {{kSmith, 8}};
    return Post(kBrown, plan);
  }
  // `session`'s messages of the inbox (or a folder), on the first one.
  void OpenContainer(Session* session, ObjectType type = object_type::kInbox, const char* folder = nullptr) {
    container_.reset(OpenObject(session, nullptr, type));
    ASSERT_NE(container_, nullptr);
    if (folder != nullptr) {
      // The message cursor opened below lists the folder that container_ stands on, so the folder
      // has to be found first.
      ASSERT_NE(FindEntry(container_.get(), MakeAttribute(kAttrText, 3), folder, find_mode::kExact), 0u);
    }
    messages_.reset(OpenObject(session, container_.get(), object_type::kMessages));
    ASSERT_NE(messages_, nullptr);
    ASSERT_NE(FirstEntry(messages_.get()), 0u);
  }
  std::int16_t AddRecipient(Session* session, EngineObject* message, const char* name) {
    Object to(OpenObject(session, message, object_type::kRecipients));
    Object entry(OpenObject(session, nullptr, object_type::kDirectory));
    // Without a match the entry cursor has nothing to add, so the helper stops before touching the
    // recipients.
    if (FindEntry(entry.get(), MakeAttribute(kAttrText, 3), name, find_mode::kExact) == 0) return err::kUnknownUser;
    return AddFromObject(to.get(), entry.get(), 8, nullptr);
  }

  // Destroyed in reverse order: the message cursor closes before its container, and in_scratch_
  // ends before the directory it uses.
  TempDir scratch_;
  ScopedCurrentDirectory in_scratch_{scratch_.path()};
  Object container_;
  Object messages_;
};

TEST_F(ReplyForwardTest, AReplyUnderAMessageAnswersItsAuthorWithItsItems) {
  const PostedMessage source = PostFiguresToSmith("Re: Budget");
  LoggedIn smith = LogIn(kSmith);
  OpenContainer(smith.get());

  // With a message cursor as parent the reply fills itself in: the subject, the author as
  // recipient, and the items.
  Object reply(OpenObject(smith.get(), messages_.get(), object_type::kReply));
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Text(reply.get(), msg_attr::kSubject), "Re[2]: Budget");
  EXPECT_EQ(Addresses(smith.get(), reply.get()), (std::vector<std::string>{"0x8 Cy Brown"}));
  // 1 for Smith's inbox and 1 for the item stream the open reply shares.
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 2) << "its item shares the source's stream";
  ASSERT_EQ(SendMessage(reply.get()), err::kOk);
  // Sending alone does not give the shared stream back; closing the composed message does, and the
  // count falls from 2 to 1.
  reply.reset();
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 1) << "given back at close";

  LoggedIn brown = LogIn(kBrown);
  const std::vector<HeldMessage> held = FolderMessages(brown.get());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].subject, "Re[2]: Budget");
  EXPECT_EQ(held[0].author, "John Smith");
  const MessageContent content = ReadMessageContent(brown.get(), held[0].slot, held[0].sequence);
  ASSERT_EQ(content.items.size(), 1u);
  EXPECT_EQ(content.items[0].title, "Figures");
  // Guards the next line: back() on an empty vector is undefined.
  ASSERT_FALSE(content.items[0].streams.empty());
  EXPECT_EQ(content.items[0].streams.back().bytes, "1999: 12,000");
}

TEST_F(ReplyForwardTest, ANewMessageUnderAMessageTakesItsItemsAndNothingElse) {
  const PostedMessage source = PostFiguresToSmith("Budget");
  LoggedIn smith = LogIn(kSmith);
  OpenContainer(smith.get());
  // Same parent as for a reply but the plain message type: the items are taken over, while subject
  // and recipients stay empty and the author is the session's user.
  Object message(OpenObject(smith.get(), messages_.get(), object_type::kMessages));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(Text(message.get(), msg_attr::kSubject), "(none)");
  EXPECT_EQ(Text(message.get(), msg_attr::kAuthor), "John Smith");
  EXPECT_TRUE(Addresses(smith.get(), message.get()).empty());
  Object items(OpenObject(smith.get(), message.get(), object_type::kItems));
  ASSERT_EQ(CountEntries(items.get()), 1u);
  EXPECT_EQ(Text(items.get(), MakeAttribute(kAttrText, 3)), "Figures");
  // The list is closed first, as an open item list keeps the record and with it the source's
  // reference.
  items.reset();
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 2);
  message.reset();
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 1);
}

TEST_F(ReplyForwardTest, ASubjectTooLongForTheReplyLeavesItWithoutOne) {
  MessageToPost plan;
  // With "Re: " in front, 58 characters become 62, which the reply refuses as too long.
  plan.subject = std::string(58, 's');
  plan.recipients = {{kSmith, 8}};
  Post(kBrown, plan);
  // The same plan again with no subject, so the second message gives the shortest reply subject,
  // just "Re: ".
  plan.subject = "";
  Post(kBrown, plan);
  LoggedIn smith = LogIn(kSmith);
  OpenContainer(smith.get());

  // Opened under the session, so it starts empty and takes from the message just the parts named
  // in AddFromObject.
  Object reply(OpenObject(smith.get(), nullptr, object_type::kReply));
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(AddFromObject(reply.get(), messages_.get(), reply_add::kSubject, nullptr), err::kTooLong);
  EXPECT_EQ(Text(reply.get(), msg_attr::kSubject), "(none)");
  // The refused subject left the reply usable, so the same object is tried again with the second
  // message.
  ASSERT_NE(NextEntry(messages_.get()), 0u);
  EXPECT_EQ(AddFromObject(reply.get(), messages_.get(), reply_add::kSubject, nullptr), err::kOk);
  EXPECT_EQ(Text(reply.get(), msg_attr::kSubject), "Re: ");
}

TEST_F(ReplyForwardTest, ReplyToAllMapsTheKindsAndSkipsTheUser) {
  // Smith's own copy in his folder shows him every recipient, the blind
  // ones included.
  MessageToPost plan;
  plan.subject = "Plans";
  // Smith is left out as the user himself and the folder is left out too. The others change kind:
  // Jones from 0x10 to 0x8, Brown from 0x1000 to 0x800, Far from 0x40000 to 0x20000.
  plan.recipients = {{kSmith, 8}, {kJones, 0x10}, {kBrown, 0x1000}, {kFar, 0x40000}, {kFolderTitle, 256}};
  Post(kSmith, plan);
  LoggedIn smith = LogIn(kSmith);
  OpenContainer(smith.get(), object_type::kFolders, kFolderTitle);

  Object reply(OpenObject(smith.get(), nullptr, object_type::kReply));
  ASSERT_NE(reply, nullptr);
  EXPECT_TRUE(Addresses(smith.get(), reply.get()).empty()) << "a reply of the session starts empty";
  // The explicit request is what fills the list; it was empty when the reply was opened.
  ASSERT_EQ(AddFromObject(reply.get(), messages_.get(), reply_add::kReplyToAll, nullptr), err::kOk);
  EXPECT_EQ(Addresses(smith.get(), reply.get()),
            (std::vector<std::string>{"0x8 Ann Jones", "0x800 Cy Brown", "0x20000 Away Far at BRANCH"}));
  ASSERT_EQ(SendMessage(reply.get()), err::kOk);
  LoggedIn jones = LogIn(kJones);
  LoggedIn brown = LogIn(kBrown);
  EXPECT_EQ(FolderMessages(jones.get()).size(), 1u) << "the second To kind is delivered as To";
  EXPECT_EQ(FolderMessages(brown.get()).size(), 1u) << "and the second Cc kind as Cc";
  EXPECT_EQ(FolderMessages(smith.get()).size(), 1u) << "only the copy of the first message";
}

TEST_F(ReplyForwardTest, AForwardIsReadByItsRecipientAndHoldsItsSourceUntilReleased) {
  const PostedMessage source = PostFiguresToSmith("Budget");
  LoggedIn smith = LogIn(kSmith);
  OpenContainer(smith.get());
  ASSERT_EQ(References(smith.get(), source.slot, source.sequence), 1);

  {
    // Dropped without sending: the count is as before.
    Object dropped(OpenObject(smith.get(), messages_.get(), object_type::kForward));
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 3) << "the source record and its stream";
  }
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 1);

  Object forward(OpenObject(smith.get(), messages_.get(), object_type::kForward));
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(Text(forward.get(), msg_attr::kSubject), "(none)") << "the forward's subject is the caller's";
  ASSERT_EQ(SetAttribute(forward.get(), msg_attr::kSubject, "Fwd: Budget"), err::kOk);
  ASSERT_EQ(AddRecipient(smith.get(), forward.get(), kJones), err::kOk);
  {
    // An item list still open keeps the record, and with it the source.
    Object items(OpenObject(smith.get(), forward.get(), object_type::kItems));
    ASSERT_EQ(SendMessage(forward.get()), err::kOk);
    // Closing the forward does not release the source yet, because the item list still refers to
    // its record; the count drops to 1 when the block closes that list.
    forward.reset();
    EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 3);
  }
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 1);

  // The source may go: the forward has its own copy of everything.
  ASSERT_EQ(DeleteEntry(messages_.get()), err::kOk);
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), -1);

  LoggedIn jones = LogIn(kJones);
  const std::vector<HeldMessage> held = FolderMessages(jones.get());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].subject, "Fwd: Budget");
  EXPECT_EQ(held[0].author, "John Smith");
  const MessageContent content = ReadMessageContent(jones.get(), held[0].slot, held[0].sequence);
  ASSERT_EQ(content.error, err::kOk);
  ASSERT_EQ(content.items.size(), 1u);
  // The text is read after the source was deleted, which shows that the delivered forward does not
  // depend on it.
  EXPECT_EQ(content.items[0].streams.back().bytes, "1999: 12,000");
  ASSERT_EQ(content.attached.size(), 1u);
  EXPECT_EQ(content.attached[0].subject, "Budget");
  EXPECT_EQ(content.attached[0].item_titles, (std::vector<std::string>{"Figures"}));
  // The embedded record is the source's loaded part, of kind 'F'.
  RecordMessage carrier(jones.get(), held[0].slot, held[0].sequence);
  // Opens the carrier's list of attached messages, from which the embedded record is taken.
  ForSeg attached(&carrier, kAttachedSelector);
  const std::shared_ptr<HeadBuf> embedded = attached.GetRecord();
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->header().kind, kAttachedRecordKind);
  EXPECT_EQ(content.attached[0].stored_bytes.size(), embedded->LoadedLength());
  char author[64] = {};
  // The embedded record keeps its own author, Brown, although the carrier names John Smith.
  embedded->GetSpecial(field_code::kAuthorText, author, sizeof author, 0);
  EXPECT_STREQ(author, "Cy Brown");
}

// The delivery marks the first attached message of a carrier that has
// content of its own, composed in it; a plain forward carries 0.
TEST_F(ReplyForwardTest, AForwardWithContentOfItsOwnMarksItsAttachedMessage) {
  PostFiguresToSmith("Budget");
  LoggedIn smith = LogIn(kSmith);
  OpenContainer(smith.get());
  // Two forwards of one source that differ in whether an item of their own is added, so the mark
  // can be put down to that item.
  for (const bool own : {false, true}) {
    Object forward(OpenObject(smith.get(), messages_.get(), object_type::kForward));
    ASSERT_NE(forward, nullptr);
    ASSERT_EQ(SetAttribute(forward.get(), msg_attr::kSubject, own ? "With a note" : "Plain"), err::kOk);
    ASSERT_EQ(AddRecipient(smith.get(), forward.get(), kJones), err::kOk);
    if (own) {
      ASSERT_EQ(AddMessageItems(smith.get(), *forward, {{1, "Note", "See below"}}), err::kOk);
    }
    ASSERT_EQ(SendMessage(forward.get()), err::kOk);
  }
  LoggedIn jones = LogIn(kJones);
  const std::vector<HeldMessage> held = FolderMessages(jones.get());
  ASSERT_EQ(held.size(), 2u);
  // Told apart by subject, so the order in which Jones's inbox lists them does not matter.
  for (const HeldMessage& message : held) {
    RecordMessage carrier(jones.get(), message.slot, message.sequence);
    ForSeg attached(&carrier, kAttachedSelector);
    // The list must stand on its first attached message before that message's flag can be read.
    ASSERT_NE(FirstEntry(&attached), 0u) << message.subject;
    // Starts with a value that is neither 0 nor 1, so a read that left it untouched would fail the
    // comparison.
    std::uint16_t flag = 0xFFFF;
    ASSERT_EQ(GetAttribute(&attached, 0x00080000, &flag, sizeof flag), err::kOk);
    EXPECT_EQ(flag, message.subject == "With a note" ? 1 : 0) << message.subject;
  }
}

TEST_F(ReplyForwardTest, AForwardOfAForwardCarriesBothMessages) {
  MessageToPost plan;
  plan.subject = "Budget";
  plan.recipients = {{kSmith, 8}};
  Post(kBrown, plan);
  {
    LoggedIn smith = LogIn(kSmith);
    OpenContainer(smith.get());
    Object forward(OpenObject(smith.get(), messages_.get(), object_type::kForward));
    ASSERT_EQ(SetAttribute(forward.get(), msg_attr::kSubject, "Fwd: Budget"), err::kOk);
    ASSERT_EQ(AddRecipient(smith.get(), forward.get(), kJones), err::kOk);
    ASSERT_EQ(SendMessage(forward.get()), err::kOk);
    // Both cursors were opened in Smith's session, which ends with this block, and the members are
    // used again for Jones.
    messages_.reset();
    container_.reset();
  }
  LoggedIn jones = LogIn(kJones);
  OpenContainer(jones.get());
  Object forward(OpenObject(jones.get(), messages_.get(), object_type::kForward));
  ASSERT_NE(forward, nullptr);
  // No subject is set this time; the test looks at what the forward carries.
  ASSERT_EQ(AddRecipient(jones.get(), forward.get(), kBrown), err::kOk);
  ASSERT_EQ(SendMessage(forward.get()), err::kOk);

  LoggedIn brown = LogIn(kBrown);
  const std::vector<HeldMessage> held = FolderMessages(brown.get());
  ASSERT_EQ(held.size(), 1u);
  const MessageContent content = ReadMessageContent(brown.get(), held[0].slot, held[0].sequence);
  ASSERT_EQ(content.error, err::kOk);
  // The outer message comes first: the one Jones received, then the one that was attached to it.
  ASSERT_EQ(content.attached.size(), 2u);
  EXPECT_EQ(content.attached[0].subject, "Fwd: Budget");
  EXPECT_EQ(content.attached[1].subject, "Budget");
}

TEST_F(ReplyForwardTest, AStoredRecordThatSaysItIsEmbeddedIsNotForwarded) {
  MessageToPost plan;
  plan.subject = "Odd";
  plan.recipients = {{kSmith, 8}};
  const PostedMessage source = Post(kBrown, plan);
  LoggedIn smith = LogIn(kSmith);
  {
    // The stored header says 'F', as no message of the database should.
    HeadBuf record(smith.get(), source.slot, source.sequence);
    // Loading comes first, because the header and the record's position are both taken from the
    // loaded record.
    ASSERT_NE(record.Load(), 0);
    MsgRecordHeader header = record.header();
    header.kind = kAttachedRecordKind;
    std::uint8_t bytes[MsgRecordHeader::kSize];
    header.Encode(bytes);
    MsgPT& file = *smith->message_file();
    ASSERT_TRUE(file.Seek(record.position()));
    // The header is written over its old place in the file's scrambled form, so it still loads
    // normally and differs just in its kind.
    ASSERT_EQ(file.WriteScrambled(sizeof bytes, bytes), sizeof bytes);
    // The buffered bytes have to be written out before the cursor below reads the record from the
    // file.
    ASSERT_EQ(file.FlushBuffer(), sizeof bytes);
    file.Flush();
  }
  OpenContainer(smith.get());
  ASSERT_EQ(Text(messages_.get(), msg_attr::kSubject), "Odd") << "it still reads";
  // Noted before the attempt: a refused forward must neither leave a new stored message behind nor
  // keep a reference to the source.
  const std::uint32_t stored = smith->post_office_table()->ReadLong(header::kStoredMessages);
  EXPECT_EQ(OpenObject(smith.get(), messages_.get(), object_type::kForward), nullptr);
  EXPECT_EQ(References(smith.get(), source.slot, source.sequence), 1);
  EXPECT_EQ(smith->post_office_table()->ReadLong(header::kStoredMessages), stored);

  // A message of its own under it is made as usual.
  Object reply(OpenObject(smith.get(), messages_.get(), object_type::kReply));
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(Text(reply.get(), msg_attr::kSubject), "Re: Odd");
}

TEST_F(ReplyForwardTest, OnlyAMessageCanBeAnsweredOrForwarded) {
  LoggedIn smith = LogIn(kSmith);
  Object inbox(OpenObject(smith.get(), nullptr, object_type::kInbox));
  // An inbox is a container and not a message, so there is nothing to answer; the factory returns
  // null.
  EXPECT_EQ(OpenObject(smith.get(), inbox.get(), object_type::kReply), nullptr);
  EXPECT_EQ(OpenObject(smith.get(), inbox.get(), object_type::kForward), nullptr);
  // A forward needs a message to carry, whereas a reply may be opened under the session and starts
  // empty.
  EXPECT_EQ(OpenObject(smith.get(), nullptr, object_type::kForward), nullptr);
  Object messages(OpenObject(smith.get(), inbox.get(), object_type::kMessages));
  // Nothing was posted in this test, so the cursor has no current message for the two attempts
  // below.
  EXPECT_EQ(FirstEntry(messages.get()), 0u);
  EXPECT_EQ(OpenObject(smith.get(), messages.get(), object_type::kForward), nullptr) << "no message to carry";
  Object reply(OpenObject(smith.get(), messages.get(), object_type::kReply));
  ASSERT_NE(reply, nullptr) << "an empty cursor gives an empty reply";
  EXPECT_EQ(Text(reply.get(), msg_attr::kSubject), "(none)");
  // The reply type chooses how the message is made; once open, the object reports itself as an
  // ordinary message.
  EXPECT_EQ(GetObjectType(reply.get()), object_type::kMessages);
}

}  // namespace
}  // namespace po::test
