// The message cursor over an inbox and a folder, on a built post office
// filled through the engine: moving, the attribute tables, marking read,
// deleting, copying and moving, with the stored links, counters and
// reference counts checked.

#include "messages/lists/msg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/db_header.h"
#include "engine/files/main_records.h"
#include "engine/files/user_pt.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_record.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

// A cursor whose receipts are counted instead of sent, and whose link
// insertion can be made to fail.
class ProbedMsg : public Msg {
 public:
  // The cast is not checked at run time, so the parent must really be a Folder; the tests pass the
  // inbox or the list of folders.
  explicit ProbedMsg(EngineObject* parent) : Msg(static_cast<Folder*>(parent)) {}
  int receipts = 0;
  bool fail_insert = false;

 protected:
  std::pair<EngineError, DBP> InsertLink(std::uint16_t flags, std::uint32_t slot, std::uint32_t sequence) override {
    // Fails before the base class is called, so no link is written to the target. This lets a test
    // see what a move does with its source when the insert goes wrong.
    if (fail_insert) return {err::kFailure, 0};
    return Msg::InsertLink(flags, slot, sequence);
  }
  // Does not call the base method, so no receipt message is posted and the counters and chains
  // under test stay undisturbed.
  void SendReceipt() override { ++receipts; }
};

std::string Text(EngineObject* object, AttributeCode code) {
  char text[256] = {};
  // An error gives a marker text, so a missing attribute can be told from an empty one.
  if (GetAttribute(object, code, text, sizeof text) != err::kOk) return "(none)";
  return text;
}

std::uint16_t Word(EngineObject* object, AttributeCode code) {
  // A start value that the tests do not expect, so a call that reports success without writing the
  // value is noticed.
  std::uint16_t value = 0xEEEE;
  EXPECT_EQ(GetAttribute(object, code, &value, sizeof value), err::kOk) << std::hex << code;
  return value;
}

std::uint32_t Long(EngineObject* object, AttributeCode code) {
  std::uint32_t value = 0xEEEEEEEE;
  EXPECT_EQ(GetAttribute(object, code, &value, sizeof value), err::kOk) << std::hex << code;
  return value;
}

std::int16_t SetWord(EngineObject* object, AttributeCode code, std::uint16_t value) {
  return SetAttribute(object, code, &value);
}

// The reference count a stored record carries now; -1 when it is gone.
int References(Session* session, std::uint32_t slot, std::uint32_t sequence) {
  // A new record buffer is made for each call, so the count comes from the stored record and not
  // from a cursor's copy. Slot and sequence must both match; a slot that now carries another
  // sequence counts as gone.
  HeadBuf record(session, slot, sequence);
  return record.Load() != 0 ? record.header().reference_count : -1;
}

class MsgTest : public MessageOfficeTest {
 protected:
  void SetUp() override { BuildOffice(); }

  // Posts one message from Smith to `to` for each subject.
  std::vector<PostedMessage> Post(const std::string& to, const std::vector<std::string>& subjects,
                                  const std::string& from = kSmith, bool receipt = false) {
    std::vector<PostedMessage> posted;
    for (const std::string& subject : subjects) {
      MessageToPost plan;
      plan.subject = subject;
      plan.recipients = {{to, 8}};
      plan.receipt = receipt;
      // Posts under the login of `from` with the password all accounts share, so no session of the
      // test is involved. The results stand in the order of the subjects: posted[1] belongs to the
      // second one.
      posted.push_back(PostMessage(dir_.path(), from, "pw", plan));
      EXPECT_EQ(posted.back().error, err::kOk) << subject;
    }
    return posted;
  }

  // The inbox and its message cursor for `session`.
  void OpenInbox(Session* session) {
    inbox_.reset(OpenObject(session, nullptr, object_type::kInbox));
    ASSERT_NE(inbox_, nullptr);
    // The parent decides which messages the cursor lists, so the inbox is opened first and passed
    // here.
    messages_.reset(OpenObject(session, inbox_.get(), object_type::kMessages));
    ASSERT_NE(messages_, nullptr);
  }

  std::vector<std::string> Subjects(Session* session, const std::string& folder = "") {
    std::vector<std::string> subjects;
    for (const HeldMessage& held : FolderMessages(session, folder)) subjects.push_back(held.subject);
    return subjects;
  }

  Object inbox_;
  // Declared after the inbox and so closed before it, since the cursor was opened with the inbox
  // as its parent.
  Object messages_;
};

TEST_F(MsgTest, WalksForwardAndBack) {
  Post(kJones, {"One", "Two", "Three"});
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  EngineObject* m = messages_.get();
  EXPECT_EQ(CountEntries(m), 3u);
  std::vector<std::string> seen;
  // Both walks end on id 0, which stands for no message and is not a link's position.
  for (std::uint32_t id = FirstEntry(m); id != 0; id = NextEntry(m)) seen.push_back(Text(m, msg_attr::kSubject));
  EXPECT_EQ(seen, (std::vector<std::string>{"One", "Two", "Three"}));
  seen.clear();
  for (std::uint32_t id = LastEntry(m); id != 0; id = PreviousEntry(m)) seen.push_back(Text(m, msg_attr::kSubject));
  EXPECT_EQ(seen, (std::vector<std::string>{"Three", "Two", "One"}));
  // Previous answers 0 at the head but does not move, so the cursor still has a current message.
  // The id taken next relies on this.
  EXPECT_EQ(Text(m, msg_attr::kSubject), "One") << "Previous at the head stays";
  // Every link is a live record of the collection; SetCurrent reloads.
  const std::uint32_t first = CurrentEntry(m);
  const std::uint32_t last = LastEntry(m);
  EXPECT_EQ(IsValidEntry(m, first), 1);
  // Ids are positions of links in the file, and a position one byte further on does not begin a
  // link.
  EXPECT_EQ(IsValidEntry(m, first + 1), 0);
  // LastEntry has moved the cursor to "Three", so the subject read next shows that SetCurrent
  // loads the record of the named link.
  m->SetCurrent(first);
  EXPECT_EQ(Text(m, msg_attr::kSubject), "One");
  // The stored subject is "Three", so an exact search compares the whole text but ignores case.
  // The answer is the id of the link found.
  EXPECT_EQ(FindEntry(m, msg_attr::kSubject, "three", find_mode::kExact), last);
}

TEST_F(MsgTest, AnEmptyInboxHasNoCurrentMessage) {
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  EXPECT_EQ(FirstEntry(messages_.get()), 0u);
  EXPECT_EQ(LastEntry(messages_.get()), 0u);
  EXPECT_EQ(CountEntries(messages_.get()), 0u);
  // Without a current message there is no record to read from, and a delete answers with a status
  // of its own that a caller can tell from a failed delete.
  EXPECT_EQ(Text(messages_.get(), msg_attr::kSubject), "(none)");
  EXPECT_EQ(DeleteEntry(messages_.get()), kStatusNoCurrent);
}

TEST_F(MsgTest, ReadsEveryAttributeOfItsTables) {
  MessageToPost plan;
  plan.subject = "Figures";
  plan.recipients = {{kJones, 8}, {kBrown, 0x800}};
  plan.items = {{1, "Summary", "All well.\r\n"}, {3, "Q1.XLS", "xyz"}};
  plan.priority = 2;
  // The shift binds tighter than the bitwise or, so 5, 3 and 7 go into the three lowest bytes:
  // 0x070305. The time below becomes 0x0E1E09 in the same way.
  plan.date = 5 | 3 << 8 | 7 << 16;
  plan.time = 9 | 30 << 8 | 14 << 16;
  const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
  ASSERT_EQ(posted.error, err::kOk);
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  EngineObject* m = messages_.get();
  ASSERT_NE(FirstEntry(m), 0u);
  EXPECT_EQ(Long(m, msg_attr::kParentKind), kind::kInbox);
  EXPECT_EQ(Text(m, msg_attr::kItemSummary), "t f  ");
  EXPECT_EQ(Long(m, msg_attr::kSlotNumber), posted.slot);
  EXPECT_EQ(Long(m, msg_attr::kSequenceNumber), posted.sequence);
  // The plan's priority 2 arrives as a flag on the link. The comparison is with the whole word, so
  // it also shows that the new link is neither read nor owing a receipt.
  EXPECT_EQ(Word(m, msg_attr::kReadMark), link_flag::kHighPriority);
  EXPECT_EQ(Long(m, msg_attr::kDate), plan.date);
  EXPECT_EQ(Long(m, msg_attr::kTime), plan.time);
  EXPECT_EQ(Word(m, msg_attr::kItemCount), 2);
  EXPECT_EQ(Word(m, msg_attr::kEntryCount), 3) << "a text item has a body and an attribute stream";
  // The record holds more than its 32-byte header, as the subject, the names and the item entries
  // follow it.
  EXPECT_GT(Long(m, msg_attr::kRecordLength), 32u);
  EXPECT_EQ(Word(m, msg_attr::kLogCopy), 0);
  // The account is "Jones, Ann"; the recipient is shown with the kind in front and the first name
  // before the surname.
  EXPECT_EQ(Text(m, msg_attr::kFirstRecipient), "To: Ann Jones");
  EXPECT_EQ(Text(m, msg_attr::kSubject), "Figures");
  EXPECT_EQ(Text(m, msg_attr::kAuthor), "John Smith");
  EXPECT_EQ(Word(m, msg_attr::kPriority), 2);
  EXPECT_EQ(Long(m, kRecordIdAttribute), CurrentEntry(m));
  // The record is handed to the lists opened under the message.
  Object items(OpenObject(session.get(), m, object_type::kItems));
  ASSERT_NE(items, nullptr);
  // Counts items and not streams: two here, although the record has three stream entries.
  EXPECT_EQ(CountEntries(items.get()), 2u);
  EXPECT_EQ(Text(items.get(), kTitle), "Summary");
  // An unknown code gives none.
  EXPECT_EQ(Text(m, MakeAttribute(kAttrText, 0x7777)), "(none)");
}

TEST_F(MsgTest, ASubjectOfSixtyCharactersIsAcceptedAndSixtyOneRefused) {
  Post(kJones, {"Short"});
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  ASSERT_NE(FirstEntry(messages_.get()), 0u);
  // Sixty is the last length accepted. Unlike an item title, which is cut, a longer subject is
  // refused and the old one stays in the record.
  const std::string sixty(60, 's');
  EXPECT_EQ(SetAttribute(messages_.get(), msg_attr::kSubject, sixty.c_str()), err::kOk);
  EXPECT_EQ(Text(messages_.get(), msg_attr::kSubject), sixty);
  const std::string sixty_one(61, 's');
  EXPECT_EQ(SetAttribute(messages_.get(), msg_attr::kSubject, sixty_one.c_str()), err::kTooLong);
  EXPECT_EQ(Text(messages_.get(), msg_attr::kSubject), sixty);
  // Only the record in memory changed: the stored message keeps its subject.
  EXPECT_EQ(Subjects(session.get()), (std::vector<std::string>{"Short"}));
}

TEST_F(MsgTest, MarkingReadAndUnreadKeepsTheCounters) {
  Post(kJones, {"One", "Two"});
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  EngineObject* m = messages_.get();
  // Word 12 of the container is its unread count and word 11 its message count, as the two posted
  // messages show.
  ASSERT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 12)), 2);
  ASSERT_NE(FirstEntry(m), 0u);
  // The attribute is set as a switch, 1 for read and 0 for unread, but it is read as the link's
  // whole flag word. That is why the next line masks the read flag.
  EXPECT_EQ(SetWord(m, msg_attr::kReadMark, 1), err::kOk);
  EXPECT_EQ(Word(m, msg_attr::kReadMark) & link_flag::kRead, link_flag::kRead);
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 12)), 1);
  // Read again: no change of the count.
  EXPECT_EQ(SetWord(m, msg_attr::kReadMark, 1), err::kOk);
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 12)), 1);
  // Unread again: the flag goes, the count stays.
  EXPECT_EQ(SetWord(m, msg_attr::kReadMark, 0), err::kOk);
  EXPECT_EQ(Word(m, msg_attr::kReadMark) & link_flag::kRead, 0);
  // The unread count falls when the flag is first set and does not rise when it is cleared, so
  // after this sequence it is 1 although both messages are unread.
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 12)), 1);
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 11)), 2);
}

TEST_F(MsgTest, ALinkOwingAReceiptSendsItOnceAndClearsTheFlag) {
  Post(kJones, {"Please confirm"}, kSmith, true);
  LoggedIn session = LogIn(kJones);
  Object inbox(OpenObject(session.get(), nullptr, object_type::kInbox));
  // The cursor is built directly instead of by the factory, because the factory would return one
  // that sends its receipts.
  ProbedMsg m(inbox.get());
  ASSERT_NE(m.First(), 0u);
  // The whole flag word is compared: the message is unread and a receipt is the one thing it owes.
  EXPECT_EQ(Word(&m, msg_attr::kReadMark), link_flag::kReceiptWanted);
  // Marked unread, the receipt is still sent and the flag cleared ...
  EXPECT_EQ(SetWord(&m, msg_attr::kReadMark, 0), err::kOk);
  EXPECT_EQ(m.receipts, 1);
  EXPECT_EQ(Word(&m, msg_attr::kReadMark), 0);
  // ... and marking it read later sends none again.
  EXPECT_EQ(SetWord(&m, msg_attr::kReadMark, 1), err::kOk);
  EXPECT_EQ(m.receipts, 1);
  EXPECT_EQ(Word(&m, msg_attr::kReadMark), link_flag::kRead);
}

// The link chain and counters of the inbox, as the mailbox file holds them.
struct StoredChain {
  // Position of the field in the container that holds the first link. The first link's back field
  // must name it, so deleting that link can update the container just as it would update a link.
  DBP first_link_field = 0;
  DBP first = 0;
  std::vector<MessageLink> links;  // in chain order
  std::vector<DBP> ids;
  std::uint16_t count = 0;
  std::uint16_t unread = 0;
};

StoredChain ReadStoredChain(Session* session) {
  StoredChain chain;
  UserPT& mailbox = *session->user_file();
  // Drops the pages in memory first, so that the chain and the counters are read again from the
  // file.
  mailbox.DropPages();
  const DBP inbox = mailbox.ReadLong(header::kInbox);
  chain.first_link_field = inbox + titled_field::kMessages;
  chain.first = mailbox.ReadLong(chain.first_link_field);
  chain.count = mailbox.ReadWord(inbox + titled_field::kMessageCount);
  chain.unread = mailbox.ReadWord(inbox + titled_field::kUnread);
  // Stops at id 0 or after ten links. The tests post four messages at most, so the bound cuts off
  // nothing but a chain that loops.
  for (DBP id = chain.first; id != 0 && chain.ids.size() < 10;) {
    std::uint8_t bytes[MessageLink::kSize];
    // The bytes are copied out at once, so the page pointer is not used after the next link has
    // been read.
    std::memcpy(bytes, mailbox.GetRecordForRead(id, sizeof bytes), sizeof bytes);
    chain.ids.push_back(id);
    chain.links.push_back(MessageLink::Decode(bytes));
    id = chain.links.back().next;
  }
  return chain;
}

TEST_F(MsgTest, DeletingTheFirstAMiddleAndTheLastLink) {
  const std::vector<PostedMessage> posted = Post(kJones, {"A", "B", "C", "D"});
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  EngineObject* m = messages_.get();
  // The positions of A, B, C and D before a delete; links do not move, so the same ids are used to
  // check every later state.
  const StoredChain before = ReadStoredChain(session.get());
  ASSERT_EQ(before.ids.size(), 4u);

  // A middle link (B): A and C now name each other.
  FirstEntry(m);
  NextEntry(m);
  // The cursor stands on B, and its neighbours must be joined in both directions: the next field
  // of A and the back field of C.
  EXPECT_EQ(DeleteEntry(m), err::kOk);
  EXPECT_EQ(CurrentEntry(m), before.ids[0]) << "the first message becomes current";
  StoredChain after = ReadStoredChain(session.get());
  EXPECT_EQ(after.ids, (std::vector<DBP>{before.ids[0], before.ids[2], before.ids[3]}));
  EXPECT_EQ(after.links[0].next, before.ids[2]);
  EXPECT_EQ(after.links[1].back, before.ids[0]);
  EXPECT_EQ(after.count, 3);
  EXPECT_EQ(after.unread, 3);
  // Jones's inbox held the one link to this message, so its count reached 0 and the record itself
  // was removed.
  EXPECT_EQ(References(session.get(), posted[1].slot, posted[1].sequence), -1) << "its last reference went";

  // The first link (A): the container's first-link field names C, whose
  // back link names the field.
  EXPECT_EQ(DeleteEntry(m), err::kOk);
  // No move was needed before this delete: when B went, the cursor returned to A.
  after = ReadStoredChain(session.get());
  EXPECT_EQ(after.first, before.ids[2]);
  EXPECT_EQ(after.links[0].back, after.first_link_field);

  // The last link (D): C ends the chain.
  LastEntry(m);
  EXPECT_EQ(DeleteEntry(m), err::kOk);
  after = ReadStoredChain(session.get());
  ASSERT_EQ(after.ids, (std::vector<DBP>{before.ids[2]}));
  EXPECT_EQ(after.links[0].next, 0u);
  EXPECT_EQ(after.count, 1);
  // LastEntry must give C, which shows that the cursor did not keep the position of the deleted D.
  EXPECT_EQ(LastEntry(m), before.ids[2]) << "the cached last link moved back";

  // The last one: the unread count goes to 0 with the message count.
  EXPECT_EQ(DeleteEntry(m), err::kOk);
  // With the last link gone, the container's first-link field must be 0, not the position of a
  // link that no longer exists.
  after = ReadStoredChain(session.get());
  EXPECT_EQ(after.first, 0u);
  EXPECT_EQ(after.count, 0);
  EXPECT_EQ(after.unread, 0);
  EXPECT_EQ(FirstEntry(m), 0u);
}

TEST_F(MsgTest, DeletingAnUnreadLinkOwingAReceiptSendsItWithTheReceiptModeOn) {
  Post(kJones, {"One", "Two"}, kSmith, true);
  LoggedIn session = LogIn(kJones);
  Object inbox(OpenObject(session.get(), nullptr, object_type::kInbox));
  ProbedMsg m(inbox.get());
  ASSERT_NE(m.First(), 0u);
  // The message was not read, yet deleting it settles the receipt it owes while the mode is on.
  EXPECT_EQ(m.Delete(), err::kOk);
  EXPECT_EQ(m.receipts, 1);
  // The second message owes a receipt too, and the first delete has made it current. With the mode
  // at 0 its delete sends nothing, so the counter stays at 1.
  SetReceiptMode(session.get(), 0);
  EXPECT_EQ(m.Delete(), err::kOk);
  EXPECT_EQ(m.receipts, 1);
}

class MsgCopyTest : public MsgTest {
 protected:
  // Smith's inbox and his folder "Kept", each with a message cursor.
  void OpenBoth(Session* session) {
    OpenInbox(session);
    folders_.reset(OpenObject(session, nullptr, object_type::kFolders));
    // The search also makes the folder current, and the cursor built next lists the messages of
    // the folder its parent stands on.
    ASSERT_NE(FindEntry(folders_.get(), kTitle, kFolderTitle, find_mode::kExact), 0u);
    kept_ = std::make_unique<ProbedMsg>(folders_.get());
  }
  // Reads a counter from the container and not from the message cursor: 11 for messages, 12 for
  // unread ones.
  std::uint16_t Counter(EngineObject* list, int number) { return Word(list, MakeAttribute(kAttrWord, number)); }

  Object folders_;
  // Declared after the folder list it was built on, so it is destroyed first; the test that
  // deletes the folder resets it by hand.
  std::unique_ptr<ProbedMsg> kept_;
};

TEST_F(MsgCopyTest, ACopyRaisesTheReferenceCountAndAMoveKeepsIt) {
  const std::vector<PostedMessage> posted = Post(kSmith, {"Copied", "Moved"}, kJones);
  LoggedIn session = LogIn(kSmith);
  OpenBoth(session.get());
  Session* s = session.get();

  ASSERT_NE(FirstEntry(messages_.get()), 0u);
  // A copy adds a second link to the same stored record and does not duplicate the record, so the
  // count goes from 1 to 2 and the inbox keeps its link.
  EXPECT_EQ(AddFromObject(kept_.get(), messages_.get(), msg_add::kCopy, nullptr), err::kOk);
  EXPECT_EQ(References(s, posted[0].slot, posted[0].sequence), 2);
  EXPECT_EQ(Text(kept_.get(), msg_attr::kSubject), "Copied") << "the new link is current";
  EXPECT_EQ(Subjects(s), (std::vector<std::string>{"Copied", "Moved"}));
  EXPECT_EQ(Subjects(s, kFolderTitle), (std::vector<std::string>{"Copied"}));
  EXPECT_EQ(Word(kept_.get(), msg_attr::kReadMark) & link_flag::kRead, link_flag::kRead)
      << "with the receipt mode on a copy arrives read";

  // The copy left the inbox cursor on "Copied", so one step reaches "Moved".
  ASSERT_NE(NextEntry(messages_.get()), 0u);
  EXPECT_EQ(MoveMessage(kept_.get(), messages_.get(), 0, nullptr), err::kOk);
  // The folder's new link takes over the reference of the inbox link, so the count is 1 after the
  // move, the same as before.
  EXPECT_EQ(References(s, posted[1].slot, posted[1].sequence), 1);
  EXPECT_EQ(Subjects(s), (std::vector<std::string>{"Copied"}));
  EXPECT_EQ(Subjects(s, kFolderTitle), (std::vector<std::string>{"Copied", "Moved"}));
  EXPECT_EQ(Text(messages_.get(), msg_attr::kSubject), "Copied") << "the source goes to its first message";
  EXPECT_EQ(Word(kept_.get(), msg_attr::kReadMark) & link_flag::kRead, 0) << "a move keeps the flags";

  // The counters follow: the inbox lost the moved (unread) message, the
  // folder holds both, one unread.
  EXPECT_EQ(Counter(inbox_.get(), 11), 1);
  EXPECT_EQ(Counter(inbox_.get(), 12), 1);
  // The folder holds two messages but one unread: "Copied" arrived with the read flag, while
  // "Moved" brought its unread state along.
  EXPECT_EQ(Counter(folders_.get(), 11), 2);
  EXPECT_EQ(Counter(folders_.get(), 12), 1);
  EXPECT_EQ(CountEntries(kept_.get()), 2u);

  // And back again, folder to inbox.
  LastEntry(kept_.get());
  // The folder's last message is "Moved". It joins the end of the inbox chain, so the inbox order
  // is again the one in which the messages were posted.
  EXPECT_EQ(MoveMessage(messages_.get(), kept_.get(), 0, nullptr), err::kOk);
  EXPECT_EQ(Subjects(s), (std::vector<std::string>{"Copied", "Moved"}));
  EXPECT_EQ(Subjects(s, kFolderTitle), (std::vector<std::string>{"Copied"}));
  EXPECT_EQ(References(s, posted[1].slot, posted[1].sequence), 1);
}

TEST_F(MsgCopyTest, ACopyOfALinkOwingAReceiptArrivesReadAndSendsTheReceipt) {
  Post(kSmith, {"Confirm"}, kJones, true);
  LoggedIn session = LogIn(kSmith);
  OpenBoth(session.get());
  ProbedMsg source(inbox_.get());
  ASSERT_NE(source.First(), 0u);
  EXPECT_EQ(kept_->Add(&source, msg_add::kCopy, nullptr), err::kOk);
  // The copy carries the read flag alone. Had it also taken the receipt flag, the folder's link
  // would owe a second receipt for the same message.
  EXPECT_EQ(Word(kept_.get(), msg_attr::kReadMark), link_flag::kRead);
  EXPECT_EQ(Word(&source, msg_attr::kReadMark), 0) << "the flag on the source is cleared";
  // The receipt goes out through the source cursor, which is why the source is a counting cursor
  // here as well.
  EXPECT_EQ(source.receipts, 1);
}

TEST_F(MsgCopyTest, AMoveWhoseInsertFailsLeavesTheSourceWhereItWas) {
  const std::vector<PostedMessage> posted = Post(kSmith, {"Precious"}, kJones);
  LoggedIn session = LogIn(kSmith);
  OpenBoth(session.get());
  ASSERT_NE(FirstEntry(messages_.get()), 0u);
  const StoredChain before = ReadStoredChain(session.get());
  // With the insert refused, a move that deleted its source link first would lose the message: its
  // single reference would be gone and no folder would hold it.
  kept_->fail_insert = true;
  EXPECT_EQ(MoveMessage(kept_.get(), messages_.get(), 0, nullptr), err::kFailure);
  const StoredChain after = ReadStoredChain(session.get());
  // The same positions as before, not merely the same number of links: the source link was not
  // removed and put back.
  EXPECT_EQ(after.ids, before.ids);
  EXPECT_EQ(after.links[0].flags, before.links[0].flags);
  EXPECT_EQ(after.count, 1);
  EXPECT_EQ(after.unread, 1);
  EXPECT_EQ(References(session.get(), posted[0].slot, posted[0].sequence), 1);
  EXPECT_EQ(Subjects(session.get(), kFolderTitle), std::vector<std::string>{});
  // The source cursor also stays on the message, so the caller can try the move again.
  EXPECT_EQ(Text(messages_.get(), msg_attr::kSubject), "Precious");
}

TEST_F(MsgCopyTest, DeletingAFolderReleasesItsMessages) {
  const std::vector<PostedMessage> posted = Post(kSmith, {"Kept twice"}, kJones);
  LoggedIn session = LogIn(kSmith);
  OpenBoth(session.get());
  ASSERT_NE(FirstEntry(messages_.get()), 0u);
  ASSERT_EQ(AddFromObject(kept_.get(), messages_.get(), msg_add::kCopy, nullptr), err::kOk);
  ASSERT_EQ(References(session.get(), posted[0].slot, posted[0].sequence), 2);
  // The cursor lists messages of the folder about to be deleted, so it is destroyed first.
  kept_.reset();
  EXPECT_EQ(DeleteEntry(folders_.get()), err::kOk);
  // The folder's link gave up its reference and the inbox link keeps the other: 2 becomes 1, and
  // the record stays.
  EXPECT_EQ(References(session.get(), posted[0].slot, posted[0].sequence), 1);
  EXPECT_EQ(Subjects(session.get()), (std::vector<std::string>{"Kept twice"}));
}

TEST_F(MsgTest, ALinkNamingNoLiveRecordAnswersNothingAndCannotBeCopied) {
  const std::vector<PostedMessage> posted = Post(kSmith, {"Gone", "Here"}, kJones);
  LoggedIn session = LogIn(kSmith);
  {
    const StoredChain chain = ReadStoredChain(session.get());
    UserPT& mailbox = *session->user_file();
    // Changes to the mailbox are bracketed by BeginUpdate and EndUpdate, also when a test spoils
    // the links on purpose.
    mailbox.BeginUpdate();
    mailbox.WriteLong(chain.ids[0] + 10, posted[0].sequence + 77);  // a sequence the slot does not carry
    mailbox.WriteLong(chain.ids[1] + 4, 0);                         // no slot at all
    mailbox.EndUpdate();
  }
  // Opened after the links were altered, so the cursor meets the damage when it first loads them.
  OpenInbox(session.get());
  Object folders(OpenObject(session.get(), nullptr, object_type::kFolders));
  ASSERT_NE(FirstEntry(folders.get()), 0u);
  Object other(OpenObject(session.get(), folders.get(), object_type::kMessages));
  // Both links are still part of the chain, so the walk must pass over both. A damaged link fails
  // on its own message and does not hide those behind it.
  for (std::uint32_t id = FirstEntry(messages_.get()); id != 0; id = NextEntry(messages_.get())) {
    EXPECT_EQ(Text(messages_.get(), msg_attr::kSubject), "(none)");
    // The date is answered with success and 0, whereas the subject gives an error, so a caller
    // cannot recognise an unreadable message by its date.
    EXPECT_EQ(Long(messages_.get(), msg_attr::kDate), 0u);
    EXPECT_EQ(AddFromObject(other.get(), messages_.get(), msg_add::kCopy, nullptr), err::kMessageUnreadable);
  }
  // The refused copies must not have raised the count of the record in the slot the first link
  // still names.
  EXPECT_EQ(References(session.get(), posted[0].slot, posted[0].sequence), 1);
}

TEST_F(MsgTest, ACounterThatDisagreesWithTheChainIsNotTrustedForTheWalk) {
  Post(kJones, {"One", "Two"});
  LoggedIn session = LogIn(kJones);
  {
    UserPT& mailbox = *session->user_file();
    const DBP inbox = mailbox.ReadLong(header::kInbox);
    mailbox.BeginUpdate();
    // The chain has two links, while the container now claims nine messages, none of them unread.
    mailbox.WriteWord(inbox + titled_field::kMessageCount, 9);
    mailbox.WriteWord(inbox + titled_field::kUnread, 0);
    mailbox.EndUpdate();
  }
  OpenInbox(session.get());
  EngineObject* m = messages_.get();
  int walked = 0;
  for (std::uint32_t id = FirstEntry(m); id != 0; id = NextEntry(m)) ++walked;
  // The walk follows the next fields to their end. Going by the counter, it would look for seven
  // messages that do not exist.
  EXPECT_EQ(walked, 2);
  EXPECT_EQ(CountEntries(m), 9u) << "the count is the container's word";
  // Marking read and deleting never take a counter below 0.
  FirstEntry(m);
  EXPECT_EQ(SetWord(m, msg_attr::kReadMark, 1), err::kOk);
  // The counter stood at 0 already; lowering a 16-bit word once more would have made it 65535.
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 12)), 0);
  EXPECT_EQ(DeleteEntry(m), err::kOk);
  // The delete takes one from the stored word, 9 to 8, and does not count the chain anew.
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 11)), 8);
  EXPECT_EQ(Word(inbox_.get(), MakeAttribute(kAttrWord, 12)), 0);
}

TEST_F(MsgTest, AChainThatLoopsEndsInAnEngineError) {
  Post(kJones, {"One", "Two"});
  LoggedIn session = LogIn(kJones);
  {
    const StoredChain chain = ReadStoredChain(session.get());
    UserPT& mailbox = *session->user_file();
    mailbox.BeginUpdate();
    // The next field stands at the start of a link, so this makes the second link point back to
    // the first and the chain has no end.
    mailbox.WriteLong(chain.ids[1], chain.ids[0]);
    mailbox.EndUpdate();
  }
  OpenInbox(session.get());
  EngineObject* m = messages_.get();
  // The walk would otherwise go round for ever; it has to stop with the error for a bad record id,
  // which FatalCode catches and returns.
  EXPECT_EQ(FatalCode([&] {
              for (std::uint32_t id = FirstEntry(m); id != 0; id = NextEntry(m)) {
              }
            }),
            err::kBadRecordId);
}

}  // namespace
}  // namespace po::test

namespace po::test {
namespace {

TEST_F(MsgTest, AddingFromASourceMessage) {
  MessageToPost with_item;
  with_item.subject = "From Smith";
  with_item.recipients = {{kJones, 8}};
  with_item.items = {{1, "Note", "Hello.\r\n"}};
  ASSERT_EQ(PostMessage(dir_.path(), kSmith, "pw", with_item).error, err::kOk);
  Post(kJones, {"From Brown"}, kBrown);
  LoggedIn session = LogIn(kJones);
  OpenInbox(session.get());
  // A second cursor on the same inbox with its own position: `messages_` stands on Smith's message
  // and `other` on Brown's.
  Object other(OpenObject(session.get(), inbox_.get(), object_type::kMessages));
  ASSERT_NE(FirstEntry(messages_.get()), 0u);
  ASSERT_NE(LastEntry(other.get()), 0u);
  // The author of the source replaces this record's, in memory only.
  EXPECT_EQ(AddFromObject(other.get(), messages_.get(), msg_add::kAuthor, nullptr), err::kOk);
  EXPECT_EQ(Text(other.get(), msg_attr::kAuthor), "John Smith");
  // The author alone was asked for, so the subject must still be the target's own.
  EXPECT_EQ(Text(other.get(), msg_attr::kSubject), "From Brown");
  // A stored record takes no items; recipients need the address lists.
  EXPECT_EQ(AddFromObject(other.get(), messages_.get(), msg_add::kItems | msg_add::kItemsToo, nullptr),
            err::kFailure);
  // The refusal concerns the target, a stored message; the same source served for the author just
  // before.
  EXPECT_EQ(AddFromObject(other.get(), messages_.get(), msg_add::kRecipients, nullptr), err::kFailure);
  // A source that is not a message is ignored; without a source a cursor
  // on a message sends nothing.
  EXPECT_EQ(AddFromObject(other.get(), inbox_.get(), msg_add::kAuthor, nullptr), err::kOk);
  // Here the missing source is an error, while a source of the wrong type is passed over with
  // success.
  EXPECT_EQ(AddFromObject(other.get(), nullptr, 0, nullptr), err::kFailure);
  // The cursor is opened again so that the record is loaded afresh; `other` still holds the
  // changed author in memory.
  OpenInbox(session.get());
  LastEntry(messages_.get());
  EXPECT_EQ(Text(messages_.get(), msg_attr::kAuthor), "Cy Brown") << "the stored message is as it was";
}

}  // namespace
}  // namespace po::test
