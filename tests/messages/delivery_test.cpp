// Messages stored and delivered on a built post office, read back from
// the recipients' inboxes, the sender's folder and the board.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_record.h"
#include "messages/delivery/delivery.h"
#include "messages/lists/message_link.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/support/fatal_code.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

class DeliveryTest : public MessageOfficeTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(DeliveryTest, AMessageToTwoUsersAndABoardIsReadBackFromEachWithThreeReferences) {
  BuildOffice(GetParam());
  MessageToPost plan;
  plan.subject = "Quarterly figures";
  // The number beside each name is the recipient's kind: 8 is To, 0x800 is Cc and 512 is a board.
  plan.recipients = {{kJones, 8}, {kBrown, 0x800}, {kBoardTitle, 512}};
  const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
  ASSERT_EQ(posted.error, err::kOk);
  EXPECT_EQ(posted.not_delivered, 0);
  EXPECT_TRUE(posted.all_mailboxes_opened);

  for (const char* reader : {kJones, kBrown}) {
    LoggedIn session = LogIn(reader);
    const std::vector<HeldMessage> inbox = FolderMessages(session.get());
    ASSERT_EQ(inbox.size(), 1u) << reader;
    EXPECT_EQ(inbox[0].subject, "Quarterly figures");
    EXPECT_EQ(inbox[0].author, "John Smith");
    // Both inboxes point at the same slot: the message is stored once and shared. Its reference
    // count is therefore one for each container holding it, 2 inboxes + 1 board = 3.
    EXPECT_EQ(inbox[0].slot, posted.slot);
    EXPECT_EQ(inbox[0].references, 3);
  }
  LoggedIn session = LogIn(kJones);
  const std::vector<HeldMessage> board = BoardMessages(session.get(), kBoardTitle);
  ASSERT_EQ(board.size(), 1u);
  // On a board the link is the message's number there, starting at 1.
  EXPECT_EQ(board[0].link, 1u);
  EXPECT_EQ(board[0].subject, "Quarterly figures");
  EXPECT_EQ(board[0].references, 3);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, DeliveryTest, ::testing::Values(0, 2));

class DeliveryKindTest : public MessageOfficeTest {
 protected:
  void SetUp() override { BuildOffice(); }

  // The titled record's word at `field` of the container named `where`:
  // "inbox" of `user`, or a folder or board title.
  std::uint16_t ContainerWord(Session* session, bool board, const std::string& folder, std::uint32_t field) {
    std::unique_ptr<TitledFile> file = OpenSessionTitledFile(session, board);
    // The inbox is the default container. A board request ignores the folder name, and a folder
    // name that is not empty replaces the inbox with the first titled record.
    DBP container = file->ReadLong(header::kInbox);
    if (board || !folder.empty()) {
      container = file->ReadLong(header::kFirstTitled);  // the only board, or the only folder
    }
    return file->ReadWord(container + field);
  }
};

TEST_F(DeliveryKindTest, EachRecipientKindLandsWhereItBelongsWithItsLinkFlags) {
  struct Case {
    const char* what;
    MessageRecipient to;
    bool receipt;
    int priority;
    const char* reader;      // whose container holds it
    const char* folder;      // "" the inbox, else the folder; null: the board
    std::uint16_t flags;     // of the link
    bool delivered;
  };
  // The flags combine 0x02 for a receipt owed, 0x10 for high priority, 0x08 for low and 0x01 for
  // read, so To with a receipt and high priority gives 0x12. The sender's own folder gets 0x01
  // alone, even with both asked for. Each kind that is not delivered is the delivering kind
  // doubled: 8 and 16, 0x800 and 0x1000, 0x20000 and 0x40000.
  const Case cases[] = {
      {"To with a receipt, high", {kJones, 8}, true, 2, kJones, "", 0x0012, true},
      {"Cc: no receipt owed, low", {kBrown, 0x800}, true, 1, kBrown, "", 0x0008, true},
      {"Bcc", {kJones, 0x20000}, false, 0, kJones, "", 0x0000, true},
      {"a remote user: the post office's inbox", {kFar, 8}, false, 0, kBranch, "", 0x0000, true},
      {"own folder: delivered read", {kFolderTitle, 256}, true, 2, kSmith, kFolderTitle, 0x0001, true},
      {"board", {kBoardTitle, 512}, false, 0, kJones, nullptr, 0, true},
      {"To copy: never delivered", {kJones, 16}, false, 0, kJones, "", 0, false},
      {"Cc copy: never delivered", {kBrown, 0x1000}, false, 0, kBrown, "", 0, false},
      {"Bcc copy: never delivered", {kJones, 0x40000}, false, 0, kJones, "", 0, false},
  };
  int number = 0;
  // All cases post into one office and their messages pile up, so each is found again by its
  // subject. A new case needs a subject of its own.
  for (const Case& c : cases) {
    MessageToPost plan;
    plan.subject = c.what;
    plan.recipients = {c.to};
    plan.receipt = c.receipt;
    plan.priority = c.priority;
    const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
    ASSERT_EQ(posted.error, err::kOk) << c.what;
    // A recipient who gets nothing is counted here, while the posting itself still reports kOk.
    EXPECT_EQ(posted.not_delivered, c.delivered ? 0 : 1) << c.what;

    // Converting to std::string compares the reader's characters; two char pointers would compare
    // addresses.
    LoggedIn session = LogIn(c.reader, c.reader == std::string(kBranch) ? "" : "pw");
    std::vector<HeldMessage> held;
    // The null test must come first: an empty folder name means the inbox, and null means the
    // board.
    if (c.folder == nullptr) {
      held = BoardMessages(session.get(), kBoardTitle);
    } else {
      held = FolderMessages(session.get(), c.folder);
    }
    const bool found = std::any_of(held.begin(), held.end(), [&](const HeldMessage& m) { return m.subject == c.what; });
    EXPECT_EQ(found, c.delivered) << c.what;
    // For a case that is not delivered no subject matches, so this loop checks nothing and the
    // test rests on the comparison above.
    for (const HeldMessage& m : held) {
      if (m.subject != c.what) continue;
      EXPECT_EQ(m.flags, c.flags) << c.what;
      EXPECT_EQ(m.references, 1) << c.what;
      if (c.folder == nullptr) {
        EXPECT_EQ(m.link, static_cast<std::uint32_t>(++number)) << c.what;
      }
    }
  }
}

TEST_F(DeliveryKindTest, CountersOfTheContainersFollowTheDeliveries) {
  MessageToPost plan;
  plan.subject = "Counted";
  plan.recipients = {{kJones, 8}, {kFolderTitle, 256}, {kBoardTitle, 512}};
  ASSERT_EQ(PostMessage(dir_.path(), kSmith, "pw", plan).error, err::kOk);
  // Posting the same plan twice tells a counter that adds up from one that is merely set to 1.
  ASSERT_EQ(PostMessage(dir_.path(), kSmith, "pw", plan).error, err::kOk);

  LoggedIn jones = LogIn(kJones);
  EXPECT_EQ(ContainerWord(jones.get(), false, "", titled_field::kMessageCount), 2);
  EXPECT_EQ(ContainerWord(jones.get(), false, "", titled_field::kUnread), 2);
  EXPECT_EQ(ContainerWord(jones.get(), true, "", titled_field::kMessageCount), 2);
  EXPECT_EQ(ContainerWord(jones.get(), true, "", titled_field::kUnread), 2) << "the board's last number";
  LoggedIn smith = LogIn(kSmith);
  EXPECT_EQ(ContainerWord(smith.get(), false, kFolderTitle, titled_field::kMessageCount), 2);
  EXPECT_EQ(ContainerWord(smith.get(), false, kFolderTitle, titled_field::kUnread), 0) << "the sender's copies are read";
  // The sender has read its own board messages.
  std::unique_ptr<TitledFile> dirvault = OpenSessionTitledFile(smith.get(), true);
  const DBP board = dirvault->ReadLong(header::kFirstTitled);
  // A board cannot keep one unread count for everybody, so it has a table of read pointers looked
  // up by user number. Smith's word is 2, the number of the latest message, which leaves him
  // nothing unread.
  const DBP pointer = dirvault->FindTableEntry(board + titled_field::kReadPointers, 2, smith->user_number());
  ASSERT_NE(pointer, 0u);
  EXPECT_EQ(dirvault->ReadWord(pointer), 2);
}

TEST_F(DeliveryKindTest, AMailboxThatCannotBeOpenedLeavesTheOthersDeliveredAndTheCountRight) {
  // Without its file Brown's mailbox cannot be opened. Delivery goes on to the board after him,
  // and the count must come down from the three planned references to the 2 that were made.
  std::filesystem::remove(MailboxPath(kBrown));
  MessageToPost plan;
  plan.subject = "Half way";
  plan.recipients = {{kJones, 8}, {kBrown, 8}, {kBoardTitle, 512}};
  const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
  ASSERT_EQ(posted.error, err::kOk);
  EXPECT_EQ(posted.not_delivered, 1);
  EXPECT_FALSE(posted.all_mailboxes_opened);
  LoggedIn jones = LogIn(kJones);
  const std::vector<HeldMessage> inbox = FolderMessages(jones.get());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].references, 2);
}

TEST_F(DeliveryKindTest, NobodyReachedLeavesNoStoredMessage) {
  MessageToPost plan;
  plan.subject = "Nobody";
  // Both kinds are ones that do not deliver, so no container links to the message. It must then be
  // taken out of the store again, though the posting counts as kOk.
  plan.recipients = {{kJones, 16}, {kBrown, 0x1000}};
  const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
  ASSERT_EQ(posted.error, err::kOk);
  EXPECT_EQ(posted.not_delivered, 2);
  LoggedIn session = LogIn(kJones);
  EXPECT_EQ(session->post_office_table()->ReadLong(header::kStoredMessages), 0u) << "its space went back";
}

// Jones is named twice, but one link, one reference and no failed delivery are expected, in either
// order of the kinds. The flags show which kind won: To with a receipt gives 0x0002, while Cc owes
// no receipt and gives 0.
TEST_F(DeliveryKindTest, AUserNamedTwiceGetsOneLinkAndTheKindThatDeliversWins) {
  struct Case {
    const char* what;
    std::vector<MessageRecipient> to;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {"To twice", {{kJones, 8}, {kJones, 8}}, 0x0002},
      {"To copy, then To", {{kJones, 16}, {kJones, 8}}, 0x0002},
      {"Bcc copy, then Cc", {{kJones, 0x40000}, {kJones, 0x800}}, 0x0000},
      {"To, then To copy", {{kJones, 8}, {kJones, 16}}, 0x0002},
  };
  for (const Case& c : cases) {
    MessageToPost plan;
    plan.subject = c.what;
    plan.recipients = c.to;
    plan.receipt = true;
    const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
    ASSERT_EQ(posted.error, err::kOk) << c.what;
    EXPECT_EQ(posted.not_delivered, 0) << c.what;
    LoggedIn jones = LogIn(kJones);
    const std::vector<HeldMessage> inbox = FolderMessages(jones.get());
    const auto count = std::count_if(inbox.begin(), inbox.end(), [&](const HeldMessage& m) { return m.subject == c.what; });
    EXPECT_EQ(count, 1) << c.what;
    for (const HeldMessage& m : inbox) {
      if (m.subject != c.what) continue;
      EXPECT_EQ(m.flags, c.flags) << c.what;
      EXPECT_EQ(m.references, 1) << c.what;
    }
  }
}

}  // namespace
}  // namespace po::test

namespace po::test {
namespace {

// Another station's lock on a file the delivery changes.
class DeliveryLockTest : public MessageOfficeTest {
 protected:
  // Composes and stores a message to Jones without delivering it, so that each test can run the
  // next step by itself while a lock is held.
  void SetUp() override {
    BuildOffice();
    session_ = LogIn(kSmith);
    record_ = std::make_unique<HeadBuf>(session_.get(), 0, 0);
    ASSERT_TRUE(record_->AppendField(field_code::kAuthorText, "John Smith"));
    ASSERT_TRUE(record_->AppendField(field_code::kTo, "Ann Jones"));
    EngineObject* directory = OpenObject(session_.get(), nullptr, object_type::kDirectory);
    // A successful find leaves the directory on Jones, and Add then takes the current entry. If
    // the find failed, the wrong recipient could be added.
    ASSERT_NE(FindEntry(directory, MakeAttribute(kAttrText, 3), kJones, find_mode::kExact), 0u);
    ASSERT_EQ(record_->RecipientList()->Add(directory, 8, nullptr), 0);
    CloseObject(directory);
    // One reference for the single recipient.
    stored_ = record_->Store(1);
    ASSERT_EQ(stored_.error, err::kOk);
  }

  // Declared before the record so that it is destroyed after it; the record works through this
  // session's pointer.
  LoggedIn session_;
  std::unique_ptr<HeadBuf> record_;
  StoredRecord stored_;
};

TEST_F(DeliveryLockTest, AnInboxLockedByAnotherStationStopsTheDeliveryWithNothingWritten) {
  const std::string before = dir_.ReadFile(std::filesystem::path(MailboxPath(kJones)).filename());
  // The lock starts at offset 0, where the delivery must read before it can change anything.
  faults_.HoldLock(0, 1000);
  bool ok = true;
  const EngineError fatal = FatalCode(
      [&] { DeliverToRecipients(stored_.slot, stored_.sequence, &ok, false, 0, nullptr, *record_->RecipientList()); });
  // The lock goes before the file is read for the comparison, so the check itself is not held up.
  faults_.ClearFaults();
  // The tools' engine cannot even read the locked header page.
  EXPECT_EQ(fatal, err::kSeekFailed);
  EXPECT_EQ(dir_.ReadFile(std::filesystem::path(MailboxPath(kJones)).filename()), before);
}

TEST_F(DeliveryLockTest, TheReferenceCountWaitsForTheLockOfItsRecordsRegion) {
  const std::string before = dir_.ReadFile("msgvault");
  // This lock starts at the stored record's own position. AdjustRefCount must obtain that region
  // before it writes, so a refused lock ends in a fatal error with the file unchanged byte for
  // byte.
  faults_.HoldLock(static_cast<std::uint32_t>(stored_.position), 201);
  EXPECT_EQ(FatalCode([&] { record_->AdjustRefCount(1); }), err::kLockFailed);
  faults_.ClearFaults();
  EXPECT_EQ(dir_.ReadFile("msgvault"), before);
}

}  // namespace
}  // namespace po::test
