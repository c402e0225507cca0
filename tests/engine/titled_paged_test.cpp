// The titled lists over a real dirvault: the paged file, its update bracket
// and the allocator, read back by a second session.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/lists/bboard.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/participant.h"
#include "engine/lists/titled_record.h"
#include "engine/files/user_pt.h"
#include "tests/support/entry_source.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kUnread = MakeAttribute(kAttrWord, 12);

using test::EntrySource;

// Lets a unique_ptr close its object through the engine. The tests declare the session before its
// objects, so the objects are closed first.
struct Closer {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, Closer>;

class PagedListTest : public test::PostOfficeTest {
 protected:
  // A session with the post office open in log-in state `state`.
  std::unique_ptr<Session> LoggedIn(int state, std::uint32_t user = 0) {
    auto session = OpenedSession();
    session->set_login_state(state);
    session->set_user_number(user);
    return session;
  }
  static std::vector<std::string> Titles(EngineObject* list) {
    std::vector<std::string> titles;
    // An id of 0 ends the walk. The walk moves the list's own cursor, so the record current before
    // the call may not be current after it.
    for (std::uint32_t id = FirstEntry(list); id != 0; id = NextEntry(list)) {
      char title[64] = {};
      EXPECT_EQ(GetAttribute(list, kTitle, title, sizeof title), 0);
      titles.push_back(title);
    }
    return titles;
  }
};

TEST_F(PagedListTest, BoardsAndPublicListsReachTheFileAndReadBack) {
  // The whole round of writing and reading back runs once for each of the two kinds of key record.
  for (std::uint8_t key_kind : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(key_kind));
    test::PostOfficeSetup setup;
    setup.root_key = test::TestKeyRecord(key_kind);
    Build(setup);
    {
      auto admin = LoggedIn(3);
      Object boards(OpenObject(admin.get(), nullptr, object_type::kBulletinBoards));
      ASSERT_NE(boards, nullptr);
      for (const char* title : {"Sales", "General", "##Directory Updates"}) {
        EXPECT_EQ(AddNamedEntry(boards.get(), title), 0);
      }
      Object lists(OpenObject(admin.get(), nullptr, object_type::kPublicLists));
      EXPECT_EQ(AddNamedEntry(lists.get(), "Everyone"), 0);
      // Participants are opened on the current record of `lists`, which is the "Everyone" just
      // added.
      Object people(OpenObject(admin.get(), lists.get(), object_type::kParticipants));
      ASSERT_NE(people, nullptr);
      // The people are added in neither name nor number order, so the sorted names read back later
      // show that the list orders them by name.
      for (auto [n, name] : {std::pair{3u, "Clark, Cy"}, {1u, "Brown, Ann"}, {2u, "Adams, Bob"}}) {
        EntrySource entry(admin.get(), n, name);
        EXPECT_EQ(AddFromObject(people.get(), &entry, 0, nullptr), 0);
      }
      // The administrator's session lets go of the post office before the second session opens it,
      // so what the user reads has come from the file.
      admin->ClosePostOffice();
    }
    auto user = LoggedIn(1, 2);
    Object boards(OpenObject(user.get(), nullptr, object_type::kBulletinBoards));
    EXPECT_EQ(Titles(boards.get()), (std::vector<std::string>{"##Directory Updates", "General", "Sales"}));
    EXPECT_EQ(AddNamedEntry(boards.get(), "Mine"), err::kPermissionDenied);
    Object lists(OpenObject(user.get(), nullptr, object_type::kPublicLists));
    EXPECT_EQ(Titles(lists.get()), (std::vector<std::string>{"Everyone"}));
    Object people(OpenObject(user.get(), lists.get(), object_type::kParticipants));
    std::vector<std::string> names;
    for (std::uint32_t id = FirstEntry(people.get()); id != 0; id = NextEntry(people.get())) {
      char name[64] = {};
      GetAttribute(people.get(), kTitle, name, sizeof name);
      names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Adams, Bob", "Brown, Ann", "Clark, Cy"}));
    // The rights on a public list also cover its participants: a user may read them but not remove
    // them.
    EXPECT_EQ(DeleteEntry(people.get()), err::kPermissionDenied);
    user->ClosePostOffice();
  }
}

TEST_F(PagedListTest, AReadPointerOutOfRangeIsPutRight) {
  Build();
  DBP board = 0;
  {
    auto admin = LoggedIn(3);
    Object boards(OpenObject(admin.get(), nullptr, object_type::kBulletinBoards));
    ASSERT_EQ(AddNamedEntry(boards.get(), "News"), 0);
    board = CurrentEntry(boards.get());
    // Ten messages numbered 1-10 without gaps; user 7 has read up to 12,
    // which no board of ten messages can have.
    UserPT& dirvault = *admin->post_office_table();
    dirvault.BeginUpdate();
    dirvault.WriteWord(board + titled_field::kMessageCount, 10);
    dirvault.WriteWord(board + titled_field::kHighestNumber, 10);
    dirvault.EndUpdate();
    auto* list = static_cast<BBoard*>(boards.get());
    // GetTableEntry is called inside an update bracket, unlike the plain lookup by FindTableEntry
    // further down.
    list->titled_file()->BeginUpdate();
    // Read pointers form a table of two-byte entries indexed by user number, so this is the word
    // belonging to user 7.
    const DBP entry = list->titled_file()->GetTableEntry(board + titled_field::kReadPointers, 2, 7);
    list->titled_file()->WriteWord(entry, 12);
    list->titled_file()->EndUpdate();
    admin->ClosePostOffice();
  }
  auto user = LoggedIn(1, 7);
  Object boards(OpenObject(user.get(), nullptr, object_type::kBulletinBoards));
  std::uint16_t unread = 0;
  // A pointer of 12 lies above the highest number, 10, so it counts as 0 and all ten messages are
  // unread. Merely asking for the count also corrects the stored pointer.
  EXPECT_EQ(GetAttribute(boards.get(), kUnread, &unread, 2), 0);
  EXPECT_EQ(unread, 10);  // all unread
  std::uint32_t sum = 0;
  EXPECT_EQ(GetAttribute(boards.get(), MakeAttribute(kAttrLong, 33), &sum, 4), 0);
  // The post office has one board, so the sum over the boards equals that board's unread count.
  EXPECT_EQ(sum, 10u);
  auto* list = static_cast<BBoard*>(boards.get());
  const DBP entry = list->titled_file()->FindTableEntry(board + titled_field::kReadPointers, 2, 7);
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(list->titled_file()->ReadWord(entry), 0);  // rewritten
  // With a pointer of 4 and no gaps, six are unread; at 10 none.
  for (auto [pointer, expected] : {std::pair{4, 6}, {10, 0}}) {
    list->titled_file()->BeginUpdate();
    list->titled_file()->WriteWord(entry, static_cast<std::uint16_t>(pointer));
    list->titled_file()->EndUpdate();
    EXPECT_EQ(GetAttribute(boards.get(), kUnread, &unread, 2), 0);
    EXPECT_EQ(unread, expected);
  }
  // Another user has no entry: everything is unread, and nothing is written.
  user->set_user_number(8);
  EXPECT_EQ(GetAttribute(boards.get(), kUnread, &unread, 2), 0);
  EXPECT_EQ(unread, 10);
  // Entries are two bytes wide, so the word of user 8 directly follows that of user 7. It must
  // still be zero after the count was read.
  EXPECT_EQ(list->titled_file()->FindTableEntry(board + titled_field::kReadPointers, 2, 8), entry + 2);
  EXPECT_EQ(list->titled_file()->ReadWord(entry + 2), 0);
}

TEST_F(PagedListTest, AGappedBoardCountsFromItsMessageIndex) {
  // Numbers 1-10 with 3 and 4 deleted and the reader's pointer at 2: the
  // two gaps come before any unread message, so the pointer moves past
  // them and six messages are unread.
  Build();
  auto admin = LoggedIn(3);
  Object boards(OpenObject(admin.get(), nullptr, object_type::kBulletinBoards));
  ASSERT_EQ(AddNamedEntry(boards.get(), "News"), 0);
  const DBP board = CurrentEntry(boards.get());
  // The administrator's session is turned into that of user 3, because unread counts depend on the
  // reader.
  admin->set_login_state(1);
  admin->set_user_number(3);
  TitledFile& file = *static_cast<BBoard*>(boards.get())->titled_file();
  file.BeginUpdate();
  // Ten numbers less the two gaps make 8 messages. A count below the highest number shows that the
  // board has gaps.
  file.WriteWord(board + titled_field::kMessageCount, 8);
  file.WriteWord(board + titled_field::kHighestNumber, 10);
  for (std::uint32_t number = 1; number <= 10; ++number) {
    const DBP entry = file.GetTableEntry(board + titled_field::kMessages, 8, number);
    // Numbers 3 and 4 get an index entry but no message link, and this is what makes them gaps.
    if (number != 3 && number != 4) file.WriteLong(entry, 100 + number);
  }
  const DBP pointer = file.GetTableEntry(board + titled_field::kReadPointers, 2, 3);
  file.WriteWord(pointer, 2);
  file.EndUpdate();
  std::uint16_t unread = 0;
  EXPECT_EQ(GetAttribute(boards.get(), kUnread, &unread, 2), 0);
  // The unread messages are 5 to 10, six in all. The pointer goes from 2 to 4, past the two gaps
  // directly after it.
  EXPECT_EQ(unread, 6);
  EXPECT_EQ(file.ReadWord(pointer), 4);
}

// A board whose numbered index is given by the test: the numbers in
// `gaps` hold no message.
class GappedBoard : public BBoard {
 public:
  GappedBoard(Session* session, std::vector<std::uint32_t> gaps) : BBoard(session), gaps_(std::move(gaps)) {}
  int asked = 0;

 protected:
  // Replaces the lookup in the message index, answering 1 for a number with a message and 0 for a
  // gap. The cases can thus choose their gaps without building an index in the file.
  int NumberHoldsMessage(DBP, std::uint32_t number) override {
    ++asked;
    return std::find(gaps_.begin(), gaps_.end(), number) == gaps_.end() ? 1 : 0;
  }

 private:
  std::vector<std::uint32_t> gaps_;
};

TEST_F(PagedListTest, GapsAfterTheReadPointerMoveItOn) {
  Build();
  auto session = LoggedIn(3);
  {
    Object boards(OpenObject(session.get(), nullptr, object_type::kBulletinBoards));
    ASSERT_EQ(AddNamedEntry(boards.get(), "News"), 0);
  }
  session->set_login_state(1);
  session->set_user_number(5);
  struct Case {
    std::vector<std::uint32_t> gaps;
    std::uint16_t pointer;
    std::uint16_t unread;
    std::uint16_t pointer_after;
  };
  // Each case ends with six unread messages, so the pointer is what tells them apart. With gaps 4
  // and 9 and a pointer of 2, the unread numbers are 3, 5, 6, 7, 8 and 10; as 3 holds a message,
  // the pointer cannot move.
  const std::vector<Case> cases = {
      {{3, 4}, 2, 6, 4},    // both gaps met before any unread message
      {{6, 7}, 2, 6, 2},    // gaps after an unread message leave the pointer
      {{1, 2}, 4, 6, 4},    // gaps before the pointer: all numbers are counted
      {{4, 9}, 2, 6, 2},    // one gap, then unread, then the other
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    GappedBoard board(session.get(), c.gaps);
    // News is the only board, so the cursor stands on it as soon as it is opened.
    const DBP record = board.Current();
    TitledFile& file = *board.titled_file();
    file.BeginUpdate();
    file.WriteWord(record + titled_field::kMessageCount, static_cast<std::uint16_t>(10 - c.gaps.size()));
    file.WriteWord(record + titled_field::kHighestNumber, 10);
    const DBP entry = file.GetTableEntry(record + titled_field::kReadPointers, 2, 5);
    // Written anew for each case, since reading the count in an earlier case may have moved the
    // stored pointer, as the first case does from 2 to 4.
    file.WriteWord(entry, c.pointer);
    file.EndUpdate();
    std::uint16_t unread = 0;
    EXPECT_EQ(GetAttribute(&board, kUnread, &unread, 2), 0);
    EXPECT_EQ(unread, c.unread);
    EXPECT_EQ(file.ReadWord(entry), c.pointer_after);
  }
}

}  // namespace
}  // namespace po
