// The messages of a bulletin board on a built post office: the numbered
// walk, the read pointers and read marks, the right to delete, the unread
// counts per user, and the release of a deleted board's messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/flat/owned_object.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_record.h"
#include "engine/session/session.h"
#include "messages/lists/bboard_msg.h"
#include "tests/messages/message_office.h"
#include "tests/support/fatal_code.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kReadMark = MakeAttribute(kAttrWord, 13);
constexpr AttributeCode kUnread = MakeAttribute(kAttrWord, 12);
constexpr AttributeCode kSubject = MakeAttribute(kAttrText, 32);

// The board list positioned on the test board, and its messages.
struct BoardCursor {
  OwnedObject boards;
  OwnedObject messages;
};

class BoardMessagesTest : public MessageOfficeTest {
 protected:
  void SetUp() override { BuildOffice(); }

  // Posts `count` messages by `author` to the board (and to `also`).
  void Post(const std::string& author, int count, const std::string& also = "") {
    for (int i = 0; i < count; ++i) {
      MessageToPost plan;
      plan.subject = "Notice " + std::to_string(++posted_);
      plan.recipients = {{kBoardTitle, 512}};
      if (!also.empty()) plan.recipients.push_back({also, 8});
      ASSERT_EQ(PostMessage(dir_.path(), author, "pw", plan).error, err::kOk);
    }
  }

  static BoardCursor Open(Session* session) {
    BoardCursor cursor;
    cursor.boards = OwnedObject(OpenObject(session, nullptr, object_type::kBulletinBoards));
    EXPECT_NE(FindEntry(cursor.boards.get(), kTitle, kBoardTitle, find_mode::kExact), 0u);
    cursor.messages = OwnedObject(OpenObject(session, cursor.boards.get(), object_type::kMessages));
    EXPECT_TRUE(cursor.messages);
    return cursor;
  }

  static std::vector<std::uint32_t> Numbers(EngineObject* messages) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = FirstEntry(messages); n != 0; n = NextEntry(messages)) numbers.push_back(n);
    return numbers;
  }

  static bool GoTo(EngineObject* messages, std::uint32_t number) {
    return FindEntry(messages, kRecordIdAttribute, &number, find_mode::kExact) == number;
  }

  // The read marks of numbers 1 to `last`, as one text of 0s and 1s.
  static std::string ReadMarks(EngineObject* messages, std::uint32_t last) {
    std::string marks;
    for (std::uint32_t n = 1; n <= last; ++n) {
      std::uint16_t mark = 9;
      if (!GoTo(messages, n) || GetAttribute(messages, kReadMark, &mark, sizeof mark) != err::kOk) return "?";
      marks += static_cast<char>('0' + mark);
    }
    return marks;
  }

  static EngineError MarkRead(EngineObject* messages, std::uint32_t number) {
    if (!GoTo(messages, number)) return -99;
    const std::uint16_t one = 1;
    return SetAttribute(messages, kReadMark, &one);
  }

  static DBP Board(Session* session) {
    return session->post_office_table()->ReadLong(header::kFirstTitled);  // the only board
  }
  static std::uint16_t BoardWord(Session* session, std::uint32_t field) {
    return OpenSessionTitledFile(session, true)->ReadWord(Board(session) + field);
  }
  // The stored read pointer of the session's user; -1 when it has none.
  static int StoredPointer(Session* session) {
    std::unique_ptr<TitledFile> file = OpenSessionTitledFile(session, true);
    const DBP entry = file->FindTableEntry(Board(session) + titled_field::kReadPointers, 2, session->user_number());
    return entry == 0 ? -1 : file->ReadWord(entry);
  }
  static void StorePointer(Session* session, std::uint16_t value) {
    std::unique_ptr<TitledFile> file = OpenSessionTitledFile(session, true);
    TitledUpdate update(*file);
    const DBP root = Board(session) + titled_field::kReadPointers;
    file->WriteWord(file->GetTableEntry(root, 2, session->user_number()), value);
    update.Commit();
  }

  LoggedIn PostOffice() { return LogIn(builder_->setup().name, builder_->setup().password); }

  int posted_ = 0;
};

TEST_F(BoardMessagesTest, TheWalkSkipsADeletedNumberAndTheLastNumberKeepsRising) {
  Post(kSmith, 3);
  {
    LoggedIn office = PostOffice();
    BoardCursor cursor = Open(office.get());
    EXPECT_EQ(CurrentEntry(cursor.messages.get()), 1u) << "made on the first message";
    ASSERT_TRUE(GoTo(cursor.messages.get(), 2));
    EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kOk);
    EXPECT_EQ(CurrentEntry(cursor.messages.get()), 1u) << "the first message is current after a deletion";
    EXPECT_EQ(Numbers(cursor.messages.get()), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(CountEntries(cursor.messages.get()), 2u);
    EXPECT_EQ(LastEntry(cursor.messages.get()), 3u);
    EXPECT_EQ(PreviousEntry(cursor.messages.get()), 1u);
    char text[64] = {};
    ASSERT_EQ(GetAttribute(cursor.messages.get(), kSubject, text, sizeof text), err::kOk);
    EXPECT_STREQ(text, "Notice 1");
    for (const std::int32_t number : {2, 0, -1, 4}) {
      EXPECT_EQ(FindEntry(cursor.messages.get(), kRecordIdAttribute, &number, find_mode::kExact), 0u) << number;
    }
    EXPECT_EQ(BoardWord(office.get(), titled_field::kMessageCount), 2);
    EXPECT_EQ(BoardWord(office.get(), titled_field::kHighestNumber), 3);
    EXPECT_EQ(AddFromObject(cursor.messages.get(), nullptr, 0, nullptr), err::kFailure)
        << "messages reach a board only by delivery";
  }
  Post(kSmith, 1);
  LoggedIn jones = LogIn(kJones);
  const std::vector<HeldMessage> held = BoardMessages(jones.get(), kBoardTitle);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held.back().link, 4u) << "a deleted number is never reused";
  EXPECT_EQ(held.back().subject, "Notice 4");
}

TEST_F(BoardMessagesTest, ABoardAtTheLastNumberTakesNoMorePosts) {
  // 16-bit numbers never wrap: the board refuses the post, the other
  // recipient still gets it, and the stored count matches the one link.
  Post(kSmith, 1);
  {
    LoggedIn office = PostOffice();
    std::unique_ptr<TitledFile> file = OpenSessionTitledFile(office.get(), true);
    TitledUpdate update(*file);
    file->WriteWord(Board(office.get()) + titled_field::kHighestNumber, 0xFFFF);
    update.Commit();
  }
  MessageToPost plan;
  plan.subject = "One too many";
  plan.recipients = {{kBoardTitle, 512}, {kJones, 8}};
  const PostedMessage posted = PostMessage(dir_.path(), kSmith, "pw", plan);
  EXPECT_EQ(posted.error, err::kOk);
  EXPECT_EQ(posted.not_delivered, 1);
  LoggedIn jones = LogIn(kJones);
  EXPECT_EQ(BoardWord(jones.get(), titled_field::kHighestNumber), 0xFFFF);
  EXPECT_EQ(BoardWord(jones.get(), titled_field::kMessageCount), 1);
  const std::vector<HeldMessage> inbox = FolderMessages(jones.get());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].references, 1);
}

TEST_F(BoardMessagesTest, MarkingReadMovesTheStoredPointerForwardOnly) {
  Post(kSmith, 6);
  LoggedIn jones = LogIn(kJones);
  StorePointer(jones.get(), 3);
  {
    BoardCursor cursor = Open(jones.get());
    EXPECT_EQ(ReadMarks(cursor.messages.get(), 6), "111000");
    EXPECT_EQ(MarkRead(cursor.messages.get(), 5), err::kOk);
    EXPECT_EQ(StoredPointer(jones.get()), 5);
    // This cursor read the pointer when it was made; it knows 5 as marked
    // through it, not 4.
    EXPECT_EQ(ReadMarks(cursor.messages.get(), 6), "111010");
    EXPECT_EQ(MarkRead(cursor.messages.get(), 2), err::kFailure) << "covered by the stored pointer";
    EXPECT_EQ(MarkRead(cursor.messages.get(), 5), err::kFailure);
    EXPECT_EQ(StoredPointer(jones.get()), 5);
  }
  BoardCursor later = Open(jones.get());
  EXPECT_EQ(ReadMarks(later.messages.get(), 6), "111110");

  // A stored pointer outside 0 to the last number counts as 0, and the
  // next mark replaces it.
  for (const std::uint16_t wild : {std::uint16_t{40}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(wild);
    StorePointer(jones.get(), wild);
    BoardCursor cursor = Open(jones.get());
    EXPECT_EQ(ReadMarks(cursor.messages.get(), 6), "000000");
    EXPECT_EQ(MarkRead(cursor.messages.get(), 2), err::kOk);
    EXPECT_EQ(StoredPointer(jones.get()), 2);
  }
  // The sender's pointer followed its own posts; Brown's stands at 0
  // until he marks a message.
  LoggedIn smith = LogIn(kSmith);
  EXPECT_EQ(StoredPointer(smith.get()), 6);
  LoggedIn brown = LogIn(kBrown);
  EXPECT_EQ(StoredPointer(brown.get()), 0);
  BoardCursor browns = Open(brown.get());
  EXPECT_EQ(MarkRead(browns.messages.get(), 1), err::kOk);
  EXPECT_EQ(StoredPointer(brown.get()), 1);
  // The post-office log-in has no read pointer to move.
  LoggedIn office = PostOffice();
  BoardCursor offices = Open(office.get());
  EXPECT_EQ(MarkRead(offices.messages.get(), 6), err::kFailure);
}

TEST_F(BoardMessagesTest, AMarkMadeElsewhereInTheMeantimeIsNeverSetBack) {
  // Two stations of one user: the first made its cursor before the second
  // marked message 6; its later mark of 5 finds 6 stored under the lock.
  Post(kSmith, 6);
  LoggedIn here = LogIn(kJones);
  BoardCursor early = Open(here.get());
  EXPECT_EQ(StoredPointer(here.get()), 0);
  {
    LoggedIn there = LogIn(kJones);
    BoardCursor cursor = Open(there.get());
    ASSERT_EQ(MarkRead(cursor.messages.get(), 6), err::kOk);
  }
  EXPECT_EQ(MarkRead(early.messages.get(), 5), err::kFailure);
  LoggedIn after = LogIn(kJones);
  EXPECT_EQ(StoredPointer(after.get()), 6);
}

TEST_F(BoardMessagesTest, TheUnreadCountIsEachUsersOwn) {
  Post(kSmith, 3);
  LoggedIn jones = LogIn(kJones);
  LoggedIn brown = LogIn(kBrown);
  LoggedIn smith = LogIn(kSmith);
  auto unread = [](Session* session) {
    OwnedObject boards(OpenObject(session, nullptr, object_type::kBulletinBoards));
    std::uint16_t count = 99;
    EXPECT_EQ(GetAttribute(boards.get(), kUnread, &count, sizeof count), err::kOk);
    return count;
  };
  EXPECT_EQ(unread(smith.get()), 0) << "the sender has read its own posts";
  EXPECT_EQ(unread(jones.get()), 3);
  EXPECT_EQ(unread(brown.get()), 3);
  {
    BoardCursor cursor = Open(jones.get());
    ASSERT_EQ(MarkRead(cursor.messages.get(), 2), err::kOk);
  }
  EXPECT_EQ(unread(jones.get()), 1);
  EXPECT_EQ(unread(brown.get()), 3);
}

TEST_F(BoardMessagesTest, OnlyTheAuthorOrAnAdministratorDeletes) {
  Post(kJones, 3);
  {
    LoggedIn brown = LogIn(kBrown);
    ASSERT_EQ(brown->login_state(), 1);
    BoardCursor cursor = Open(brown.get());
    EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kPermissionDenied);
    // Nor may he move it out into his inbox.
    OwnedObject inbox(OpenObject(brown.get(), nullptr, object_type::kInbox));
    OwnedObject own(OpenObject(brown.get(), inbox.get(), object_type::kMessages));
    EXPECT_EQ(MoveMessage(own.get(), cursor.messages.get(), 0, nullptr), err::kPermissionDenied);
    EXPECT_EQ(FirstEntry(own.get()), 0u) << "nothing was moved";
    EXPECT_EQ(Numbers(cursor.messages.get()), (std::vector<std::uint32_t>{1, 2, 3}));
  }
  {
    LoggedIn smith = LogIn(kSmith);
    ASSERT_EQ(smith->login_state(), 2) << "the office's first user is its administrator";
    BoardCursor cursor = Open(smith.get());
    ASSERT_TRUE(GoTo(cursor.messages.get(), 3));
    EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kOk);
  }
  {
    LoggedIn office = PostOffice();
    BoardCursor cursor = Open(office.get());
    ASSERT_TRUE(GoTo(cursor.messages.get(), 2));
    EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kOk);
  }
  LoggedIn jones = LogIn(kJones);
  BoardCursor cursor = Open(jones.get());
  EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kOk) << "the author deletes her own";
  EXPECT_EQ(FirstEntry(cursor.messages.get()), 0u);
  EXPECT_EQ(BoardWord(jones.get(), titled_field::kMessageCount), 0);
  EXPECT_EQ(BoardWord(jones.get(), titled_field::kHighestNumber), 3);
}

TEST_F(BoardMessagesTest, AnAuthorRoutedThroughAnotherPostOfficeIsNotTheUser) {
  // Jones composes a message whose author is routed through BRANCH, a post
  // office of the directory: the author is someone of that post office,
  // and Jones may not delete it for her own.
  LoggedIn jones = LogIn(kJones);
  {
    OwnedObject message(OpenObject(jones.get(), nullptr, object_type::kMessages));
    ASSERT_EQ(SetAttribute(message.get(), 0x10000020, "Forwarded notice"), err::kOk);
    ASSERT_EQ(SetAttribute(message.get(), MakeAttribute(0, 0x8000), kBranch), err::kOk);
    OwnedObject recipients(OpenObject(jones.get(), message.get(), object_type::kRecipients));
    OwnedObject boards(OpenObject(jones.get(), nullptr, object_type::kBulletinBoards));
    ASSERT_NE(FindEntry(boards.get(), kTitle, kBoardTitle, find_mode::kExact), 0u);
    ASSERT_EQ(AddFromObject(recipients.get(), boards.get(), 512, nullptr), err::kOk);
    ASSERT_EQ(SendMessage(message.get()), err::kOk);
  }
  jones.reset();
  Post(kJones, 1);
  jones = LogIn(kJones);
  BoardCursor cursor = Open(jones.get());
  EXPECT_EQ(Numbers(cursor.messages.get()), (std::vector<std::uint32_t>{1, 2}));
  ASSERT_TRUE(GoTo(cursor.messages.get(), 1));
  EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kPermissionDenied);
  ASSERT_TRUE(GoTo(cursor.messages.get(), 2));
  EXPECT_EQ(DeleteEntry(cursor.messages.get()), err::kOk) << "her own plain post";
}

TEST_F(BoardMessagesTest, DeletingABoardGivesUpItsReferences) {
  Post(kSmith, 2, kJones);
  LoggedIn jones = LogIn(kJones);
  for (const HeldMessage& message : FolderMessages(jones.get())) EXPECT_EQ(message.references, 2);
  {
    LoggedIn office = PostOffice();
    OwnedObject boards(OpenObject(office.get(), nullptr, object_type::kBulletinBoards));
    ASSERT_NE(FindEntry(boards.get(), kTitle, kBoardTitle, find_mode::kExact), 0u);
    EXPECT_EQ(DeleteEntry(boards.get()), err::kOk);
    EXPECT_EQ(FirstEntry(boards.get()), 0u);
  }
  const std::vector<HeldMessage> inbox = FolderMessages(jones.get());
  ASSERT_EQ(inbox.size(), 2u);
  for (const HeldMessage& message : inbox) EXPECT_EQ(message.references, 1) << message.subject;
}

TEST_F(BoardMessagesTest, ADamagedIndexOrPointerTableEndsWithAnEngineError) {
  Post(kSmith, 2);
  LoggedIn jones = LogIn(kJones);
  UserPT& dirvault = *jones->post_office_table();
  const DBP board = Board(jones.get());
  auto put = [&](DBP at, std::uint32_t value) {
    dirvault.BeginUpdate();
    dirvault.WriteLong(at, value);
    dirvault.EndUpdate();
  };
  const std::uint32_t index = dirvault.ReadLong(board + titled_field::kMessages);
  const std::uint32_t pointers = dirvault.ReadLong(board + titled_field::kReadPointers);
  const std::uint32_t first_block = dirvault.ReadLong(index + 4);
  // The read-pointer table's root beyond the file: the unread count fails.
  put(board + titled_field::kReadPointers, 0x7FFFFF00);
  EXPECT_EQ(FatalCode([&] {
              OwnedObject boards(OpenObject(jones.get(), nullptr, object_type::kBulletinBoards));
              std::uint16_t count = 0;
              GetAttribute(boards.get(), kUnread, &count, sizeof count);
            }),
            err::kBadRecordId);
  put(board + titled_field::kReadPointers, pointers);
  // The index's first block named beyond the file: the cursor fails.
  put(index + 4, 0x7FFFFF00);
  EXPECT_EQ(FatalCode([&] { Open(jones.get()); }), err::kBadRecordId);
  put(index + 4, first_block);
  // The index's level-one block linking to itself, on a board whose last
  // number claims 65,535: the walk ends, through the engine's bound on a
  // chain's length, rather than loop.
  put(index, index);
  dirvault.BeginUpdate();
  dirvault.WriteWord(board + titled_field::kHighestNumber, 0xFFFF);
  dirvault.EndUpdate();
  std::size_t walked = 0;
  EXPECT_EQ(FatalCode([&] {
              BoardCursor cursor = Open(jones.get());
              walked = Numbers(cursor.messages.get()).size();
            }),
            err::kBadRecordId);
  EXPECT_LT(walked, 65535u);
}

}  // namespace
}  // namespace po::test
