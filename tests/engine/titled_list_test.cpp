/*
 * Exercises folders, the inbox, private and public lists and bulletin boards over databases held
 * in memory. A test opens cursors on the mailbox or the post office, changes records through the
 * flat calls, and reads the outcome back through a cursor or straight from the database bytes.
 * Counts, flags and totals are often planted directly, so that one rule can be checked without
 * real messages. Cursors share the fixture's session, whose log-in state decides which post office
 * changes are allowed and which boards are shown, so the state has to be set before a cursor is
 * opened.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/lists/bboard.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/folder.h"
#include "engine/lists/inbox.h"
#include "engine/lists/roster.h"
#include "engine/lists/titled_record.h"
#include "tests/support/fatal_code.h"
#include "tests/support/titled_fixture.h"

namespace po {
namespace {

using test::MemoryDatabase;
using TitleList = std::vector<std::string>;

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);
// Reading this attribute gives the unread count, while setting it adds a signed change to the
// count instead of replacing it.
constexpr AttributeCode kUnread = MakeAttribute(kAttrWord, 12);
// Thirty characters is the longest title accepted, and k31 is one over the limit.
const std::string k30(30, 'x');
const std::string k31(31, 'x');

class TitledListTest : public test::TitledFixture {
 protected:
  // Makes the session's log-in state `state` while `body` runs.
  void As(int state, const std::function<void()>& body) {
    const int before = session_.login_state();
    session_.set_login_state(state);
    body();
    // Puts the former state back, so the checks after the call run with the rights the session had
    // before.
    session_.set_login_state(before);
  }
  DBP Head(const MemoryDatabase& db, DBP field) { return db.Long(field); }
};

TEST_F(TitledListTest, FoldersKeepTitleOrderAndRefuseDuplicatesOfAnyCase) {
  Folder folders(&session_, MailboxFile());
  EXPECT_EQ(folders.Current(), 0u);  // a folder cursor starts without a record
  // The titles are added out of order, so the sorted walk below shows that insertion finds the
  // place and does not just append.
  for (const char* title : {"Message Log", "Drafts", "Inbox"}) EXPECT_EQ(AddNamedEntry(&folders, title), 0);
  EXPECT_EQ(CurrentTitle(folders), "Inbox");  // the new record is current
  EXPECT_EQ(Titles(folders), (TitleList{"Drafts", "Inbox", "Message Log"}));
  // Only the case differs from "Drafts", which is enough to count as a duplicate. The count must
  // stay at 3 afterwards.
  EXPECT_EQ(AddNamedEntry(&folders, "drafts"), err::kDuplicateName);
  EXPECT_EQ(folders.Count(), 3u);
  ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
  // A title that is a prefix of another sorts before it; an empty title first.
  EXPECT_EQ(AddNamedEntry(&folders, "Draft"), 0);
  EXPECT_EQ(AddNamedEntry(&folders, ""), 0);
  EXPECT_EQ(Titles(folders), (TitleList{"", "Draft", "Drafts", "Inbox", "Message Log"}));
  ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
}

TEST_F(TitledListTest, TitlesOfThirtyCharactersAreTakenAndThirtyOneRefused) {
  // Every kind of list, creating and renaming; boards and public lists as
  // the administrator.
  session_.set_login_state(2);
  std::vector<std::unique_ptr<Folder>> lists;
  lists.push_back(std::make_unique<Folder>(&session_, MailboxFile()));
  lists.push_back(std::make_unique<Roster>(&session_, MailboxFile()));
  lists.push_back(std::make_unique<BBoard>(&session_, PostOfficeFile()));
  lists.push_back(std::make_unique<PubRoster>(&session_, PostOfficeFile()));
  for (auto& list : lists) {
    SCOPED_TRACE(list->kind());
    // The refused title comes first, so the accepted one that follows also shows that the refusal
    // did not spoil the cursor.
    EXPECT_EQ(AddNamedEntry(list.get(), k31.c_str()), err::kTooLong);
    EXPECT_EQ(AddNamedEntry(list.get(), k30.c_str()), 0);
    EXPECT_EQ(CurrentTitle(*list), k30);
    EXPECT_EQ(SetAttribute(list.get(), kTitle, (k31 + "y").c_str()), err::kTooLong);
    // Dropping one x and adding a z gives 29 + 1 = 30 characters: still at the limit, yet
    // different from the current title, so a real rename takes place.
    EXPECT_EQ(SetAttribute(list.get(), kTitle, (k30.substr(1) + "z").c_str()), 0);
    EXPECT_EQ(CurrentTitle(*list), k30.substr(1) + "z");
  }
}

// Runs each change on a board and on a public list, once for log-in state 2 and once for state 3.
// It is tried first with the user's rights, where it must be denied, and then as administrator,
// where it must succeed.
TEST_F(TitledListTest, DirvaultListsAreChangedOnlyByTheAdministrator) {
  struct Case {
    const char* what;
    std::function<std::int16_t(Folder&)> change;
  };
  const std::vector<Case> cases = {
      {"create", [](Folder& l) { return AddNamedEntry(&l, "New"); }},
      {"rename", [](Folder& l) { return SetAttribute(&l, kTitle, "Renamed"); }},
      {"delete", [](Folder& l) { return DeleteEntry(&l); }},
  };
  for (bool boards : {true, false}) {
    for (const Case& c : cases) {
      for (int state : {2, 3}) {
        SCOPED_TRACE(std::string(boards ? "board " : "public list ") + c.what + " in state " + std::to_string(state));
        // A new post office for each combination keeps a "New" or "Renamed" record of one round
        // from becoming a duplicate in the next.
        dirvault_ = MemoryDatabase::PostOffice();
        // Opens a cursor on demand, so that it starts under the log-in state in force at that
        // moment and on the database just put in place.
        auto open = [&]() -> std::unique_ptr<Folder> {
          if (boards) return std::make_unique<BBoard>(&session_, PostOfficeFile());
          return std::make_unique<PubRoster>(&session_, PostOfficeFile());
        };
        // Rename and delete need a record to work on, and only an administrator can make it.
        As(state, [&] { EXPECT_EQ(AddNamedEntry(open().get(), "Existing"), 0); });
        const auto before = dirvault_->bytes;
        auto user_view = open();
        EXPECT_EQ(c.change(*user_view), err::kPermissionDenied);
        // A denied change must leave the post office identical byte for byte, not merely keep the
        // same titles.
        EXPECT_EQ(dirvault_->bytes, before);
        As(state, [&] {
          auto admin_view = open();
          // The same change on the same data now goes through, which shows that the refusal came
          // from the log-in state alone.
          EXPECT_EQ(c.change(*admin_view), 0);
        });
      }
    }
  }
  // A user's own lists need no rights.
  Roster lists(&session_, MailboxFile());
  EXPECT_EQ(AddNamedEntry(&lists, "Friends"), 0);
  EXPECT_EQ(SetAttribute(&lists, kTitle, "Family"), 0);
  EXPECT_EQ(DeleteEntry(&lists), 0);
}

TEST_F(TitledListTest, AChainOfTwoHundredRecordsTakesNoMore) {
  Folder folders(&session_, MailboxFile());
  EXPECT_EQ(AddNamedEntry(&folders, "One"), 0);
  // Only the count word is raised; the chain still holds a single record. The refusal must
  // therefore come from the stored count and not from walking the chain.
  mailbox_->PutWord(titled_chain::kFolders.count_word, 200);
  const auto before = mailbox_->bytes;
  EXPECT_EQ(AddNamedEntry(&folders, "Two"), err::kFull);
  // The limit has to be checked before anything is allocated or linked, or the bytes would differ
  // here.
  EXPECT_EQ(mailbox_->bytes, before);
  EXPECT_EQ(GetMaxCount(&folders), 200u);
}

TEST_F(TitledListTest, EachKindWalksSearchesAndPositions) {
  session_.set_login_state(2);
  struct Kind {
    const char* name;
    std::function<std::unique_ptr<Folder>()> open;
  };
  const std::vector<Kind> kinds = {
      {"folders", [&] { return std::make_unique<Folder>(&session_, MailboxFile()); }},
      {"private lists", [&] { return std::make_unique<Roster>(&session_, MailboxFile()); }},
      {"boards", [&] { return std::make_unique<BBoard>(&session_, PostOfficeFile()); }},
      {"public lists", [&] { return std::make_unique<PubRoster>(&session_, PostOfficeFile()); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    auto list = k.open();
    for (const char* title : {"Sales", "Admin", "Support", "Marketing"}) ASSERT_EQ(AddNamedEntry(list.get(), title), 0);
    // A second cursor, opened after the records were made, reads them from the database and owes
    // nothing to the state of the first.
    auto view = k.open();
    EXPECT_EQ(Titles(*view), (TitleList{"Admin", "Marketing", "Sales", "Support"}));
    EXPECT_EQ(CountEntries(view.get()), 4u);
    // Last, then back with Previous.
    ASSERT_NE(LastEntry(view.get()), 0u);
    EXPECT_EQ(CurrentTitle(*view), "Support");
    ASSERT_NE(PreviousEntry(view.get()), 0u);
    EXPECT_EQ(CurrentTitle(*view), "Sales");
    // Exact search ignores case; prefix search takes the first that starts so.
    EXPECT_NE(FindEntry(view.get(), kTitle, "marketing", find_mode::kExact), 0u);
    EXPECT_EQ(CurrentTitle(*view), "Marketing");
    // "mark" is only the start of "Marketing", so an exact search must not accept it.
    EXPECT_EQ(FindEntry(view.get(), kTitle, "mark", find_mode::kExact), 0u);
    EXPECT_EQ(CurrentTitle(*view), "Marketing");  // no match leaves the cursor
    EXPECT_NE(FindEntry(view.get(), kTitle, "SU", find_mode::kPrefix), 0u);
    EXPECT_EQ(CurrentTitle(*view), "Support");
    // From the current record on: "S" from Marketing finds Sales, not earlier ones.
    FindEntry(view.get(), kTitle, "Marketing", find_mode::kExact);
    // The search modes are combined as bits: a prefix match that begins at the current record
    // instead of at the head of the list.
    EXPECT_NE(FindEntry(view.get(), kTitle, "S", find_mode::kPrefix | find_mode::kFromCurrent), 0u);
    EXPECT_EQ(CurrentTitle(*view), "Sales");
    // The cursor stands on Sales and Admin sorts before it, so a search onward from here cannot
    // reach it.
    EXPECT_EQ(FindEntry(view.get(), kTitle, "Admin", find_mode::kExact | find_mode::kFromCurrent), 0u);
    // Positioning by index.
    PositionAtIndex(view.get(), 2);
    EXPECT_EQ(CurrentTitle(*view), "Sales");
    PositionAtIndex(view.get(), 0);
    EXPECT_EQ(CurrentTitle(*view), "Admin");
    // The record id is valid for the kinds with a fixed record shape.
    EXPECT_EQ(IsValidEntry(view.get(), CurrentEntry(view.get())), 1);
    // Ids are offsets into the database, so an id two bytes further on points into the record and
    // not at its start.
    EXPECT_EQ(IsValidEntry(view.get(), CurrentEntry(view.get()) + 2), 0);
  }
}

TEST_F(TitledListTest, HiddenBoardsAreSeenOnlyByTheAdministrator) {
  session_.set_login_state(2);
  BBoard maker(&session_, PostOfficeFile());
  for (const char* title : {"Alpha", "Beta", "Gamma"}) ASSERT_EQ(AddNamedEntry(&maker, title), 0);
  // Find returns the record's id, which is needed to plant the flags and to check the exact search
  // at the end.
  const DBP alpha = maker.Find(kTitle, "Alpha", find_mode::kExact);
  const DBP gamma = maker.Find(kTitle, "Gamma", find_mode::kExact);
  // The word is overwritten as a whole, so the flag for holding messages has to be given again
  // along with the hidden flag.
  dirvault_->PutWord(alpha + titled_field::kFlags, titled_flag::kHidden | titled_flag::kHoldsMessages);
  dirvault_->PutWord(gamma + titled_field::kFlags, titled_flag::kHidden | titled_flag::kHoldsMessages);

  // Opened while the state is still 2, so this cursor starts at the hidden Alpha and walks all
  // three boards.
  BBoard admin(&session_, PostOfficeFile());
  EXPECT_EQ(CurrentTitle(admin), "Alpha");
  EXPECT_EQ(Titles(admin), (TitleList{"Alpha", "Beta", "Gamma"}));
  admin.Last();
  EXPECT_EQ(CurrentTitle(admin), "Gamma");

  session_.set_login_state(1);
  // A new cursor is needed here, since the starting record is chosen on opening and has to be
  // chosen with a user's rights.
  BBoard user(&session_, PostOfficeFile());
  EXPECT_EQ(CurrentTitle(user), "Beta");  // starts at the first visible board
  EXPECT_EQ(Titles(user), (TitleList{"Beta"}));
  user.Last();
  EXPECT_EQ(CurrentTitle(user), "Beta");  // the hidden last board is stepped over
  // Only the hidden Alpha lies before Beta, so for a user there is no previous board.
  EXPECT_EQ(user.Previous(), 0u);
  // The count follows what the user can see, not the three records in the chain.
  EXPECT_EQ(user.Count(), 1u);
  // An exact search finds a hidden board for everyone.
  EXPECT_EQ(user.Find(kTitle, "alpha", find_mode::kExact), alpha);
}

TEST_F(TitledListTest, RenamingMovesTheRecordToItsPlaceAndKeepsItCurrent) {
  Folder folders(&session_, MailboxFile());
  for (const char* title : {"Apples", "Bananas", "Cherries"}) ASSERT_EQ(AddNamedEntry(&folders, title), 0);
  const DBP apples = folders.Find(kTitle, "Apples", find_mode::kExact);
  // "Dates" sorts after "Cherries", so the record moves from the head of the chain to its end. Its
  // id must not change, as the cursor and other holders of the id rely on it.
  EXPECT_EQ(SetAttribute(&folders, kTitle, "Dates"), 0);
  EXPECT_EQ(folders.Current(), apples);
  EXPECT_EQ(Titles(folders), (TitleList{"Bananas", "Cherries", "Dates"}));
  ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
  // Puts the cursor on Dates again, wherever the walk through the titles has left it.
  folders.Find(kTitle, "Dates", find_mode::kExact);
  // Another record holds this title in different case, so the rename is refused just as a creation
  // would be.
  EXPECT_EQ(SetAttribute(&folders, kTitle, "CHERRIES"), err::kDuplicateName);
  EXPECT_EQ(SetAttribute(&folders, kTitle, "dates"), 0);  // its own title
  // Renaming a record to its own title in other capitals reports success but keeps the stored
  // spelling.
  EXPECT_EQ(CurrentTitle(folders), "Dates");
  EXPECT_EQ(SetAttribute(&folders, kTitle, nullptr), err::kFailure);
  Folder empty(&session_, MailboxFile());
  EXPECT_EQ(SetAttribute(&empty, kTitle, "Anything"), err::kFailure);  // no current record
}

TEST_F(TitledListTest, TheInboxStaysTheInboxWhenRenamed) {
  Inbox inbox(&session_, MailboxFile());
  // The long at offset 18 of the header links to the inbox record. It must keep the same value
  // through the rename.
  const DBP record = mailbox_->Long(18);
  EXPECT_EQ(inbox.Current(), record);
  EXPECT_EQ(CurrentTitle(inbox), "Inbox");
  EXPECT_EQ(SetAttribute(&inbox, kTitle, "In tray"), 0);
  EXPECT_EQ(mailbox_->Long(18), record);
  EXPECT_EQ(mailbox_->Long(30), 0u);  // it did not join the folders
  // A cursor opened afresh must find the inbox through the header link, since its title no longer
  // says "Inbox".
  Inbox again(&session_, MailboxFile());
  EXPECT_EQ(CurrentTitle(again), "In tray");
  // The inbox cursor has a single record, so the last one is the inbox itself.
  EXPECT_EQ(again.Last(), record);
}

TEST_F(TitledListTest, DeletingMovesToTheNeighbourAndLowersTheTotals) {
  Folder folders(&session_, MailboxFile());
  for (const char* title : {"A", "B", "C"}) ASSERT_EQ(AddNamedEntry(&folders, title), 0);
  const DBP user = mailbox_->MainRecord();
  // Find also makes B current, so the first deletion below removes B. The id is kept to show later
  // that it has become invalid.
  const DBP b = folders.Find(kTitle, "B", find_mode::kExact);
  // Planted totals with no messages behind them: deleting B and C, whose own counts are zero, must
  // leave 7 and 3 alone.
  mailbox_->PutLong(user + titled_chain::kMessageTotal, 7);
  mailbox_->PutLong(user + titled_chain::kUnreadTotal, 3);

  EXPECT_EQ(DeleteEntry(&folders), 0);  // B, which holds nothing
  // The record that followed the deleted one becomes current; the one before it is taken only when
  // nothing follows.
  EXPECT_EQ(CurrentTitle(folders), "C");
  EXPECT_EQ(DeleteEntry(&folders), 0);  // C, the last: back to A
  EXPECT_EQ(CurrentTitle(folders), "A");
  EXPECT_EQ(Titles(folders), (TitleList{"A"}));
  ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
  EXPECT_EQ(folders.IsValidId(b), 0);

  // Records without messages leave the message totals as they were.
  EXPECT_EQ(mailbox_->Long(user + titled_chain::kMessageTotal), 7u);
  EXPECT_EQ(mailbox_->Long(user + titled_chain::kUnreadTotal), 3u);

  // A folder with 5 messages, 2 unread: the totals fall by 5 and 2.
  folders.First();
  const DBP a = folders.Current();
  mailbox_->PutWord(a + titled_field::kMessageCount, 5);
  mailbox_->PutWord(a + titled_field::kUnread, 2);
  EXPECT_EQ(DeleteEntry(&folders), 0);  // A, the only one left
  // 7 - 5 leaves 2 messages, and 3 - 2 leaves 1 unread.
  EXPECT_EQ(mailbox_->Long(user + titled_chain::kMessageTotal), 2u);
  EXPECT_EQ(mailbox_->Long(user + titled_chain::kUnreadTotal), 1u);
  // With the list empty there is no neighbour to move to, so the cursor has no record and a
  // further deletion fails.
  EXPECT_EQ(folders.Current(), 0u);
  EXPECT_EQ(DeleteEntry(&folders), err::kFailure);  // nothing left to delete
  ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
}

TEST_F(TitledListTest, TotalsNeverFallBelowZero) {
  Folder folders(&session_, MailboxFile());
  ASSERT_EQ(AddNamedEntry(&folders, "Full"), 0);
  const DBP user = mailbox_->MainRecord();
  mailbox_->PutLong(user + titled_chain::kMessageTotal, 1);
  mailbox_->PutWord(folders.Current() + titled_field::kMessageCount, 4);
  EXPECT_EQ(DeleteEntry(&folders), 0);
  // Taking 4 from an unsigned total of 1 would wrap round to a huge number; the total stops at
  // zero instead.
  EXPECT_EQ(mailbox_->Long(user + titled_chain::kMessageTotal), 0u);
}

TEST_F(TitledListTest, HeaderCountsMatchTheirChainsWhicheverCursorMadeTheRecord) {
  // Word 22 counts the private lists and word 28 the folders. Both are compared with their
  // starting values, so a change booked to the wrong chain shows up.
  const std::uint16_t lists_before = mailbox_->Word(22);
  const std::uint16_t folders_before = mailbox_->Word(28);
  {
    // A folder made through the inbox cursor joins, and is counted with,
    // the folders; deleting it through the folder cursor puts both back.
    Inbox inbox(&session_, MailboxFile());
    ASSERT_EQ(AddNamedEntry(&inbox, "Through the inbox"), 0);
    EXPECT_EQ(mailbox_->Word(28), folders_before + 1);
    EXPECT_EQ(mailbox_->Word(22), lists_before);
    ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
    // Deleting it through the inbox cursor lowers the folders' count too.
    EXPECT_EQ(DeleteEntry(&inbox), 0);
    EXPECT_EQ(mailbox_->Word(28), folders_before);
  }
  {
    // The other direction: made through the inbox cursor, deleted through a folder cursor. Both
    // have to adjust the same count.
    Inbox inbox(&session_, MailboxFile());
    ASSERT_EQ(AddNamedEntry(&inbox, "Again"), 0);
    Folder folders(&session_, MailboxFile());
    ASSERT_NE(folders.Find(kTitle, "Again", find_mode::kExact), 0u);
    EXPECT_EQ(DeleteEntry(&folders), 0);
  }
  EXPECT_EQ(mailbox_->Word(28), folders_before);
  EXPECT_EQ(mailbox_->Word(22), lists_before);
  ExpectChainConsistent(*mailbox_, titled_chain::kFolders);
  ExpectChainConsistent(*mailbox_, titled_chain::kLists);
  // The inbox itself is in no counted chain: deleting it changes no count.
  mailbox_->PutWord(28, 5);
  Inbox inbox(&session_, MailboxFile());
  EXPECT_EQ(DeleteEntry(&inbox), 0);
  EXPECT_EQ(mailbox_->Word(28), 5);
  // The header link to the inbox is cleared, and so is the long at offset 4 of the main record, so
  // neither refers to the deleted record.
  EXPECT_EQ(mailbox_->Long(18), 0u);
  EXPECT_EQ(mailbox_->Long(mailbox_->MainRecord() + 4), 0u);
}

TEST_F(TitledListTest, AttributesOfTheCurrentRecord) {
  Folder folders(&session_, MailboxFile());
  EXPECT_EQ(folders.GetAttribute(kTitle, nullptr, 0), nullptr);  // no current record
  EXPECT_EQ(folders.status(), kStatusNoCurrent);
  ASSERT_EQ(AddNamedEntry(&folders, "Projects"), 0);
  const DBP record = folders.Current();
  mailbox_->PutWord(record + titled_field::kMessageCount, 9);
  mailbox_->PutWord(record + titled_field::kUnread, 4);
  // The totals of 70 and 40 differ from the folder's own 9 and 4, so reading the wrong one of the
  // two would be noticed.
  mailbox_->PutLong(mailbox_->MainRecord() + titled_chain::kMessageTotal, 70);
  mailbox_->PutLong(mailbox_->MainRecord() + titled_chain::kUnreadTotal, 40);

  std::uint16_t word = 0;
  std::uint32_t number = 0;
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(kAttrWord, 2), &word, 2), 0);
  EXPECT_EQ(word, 9);  // "Projects" and its zero
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(kAttrWord, 10), &word, 2), 0);
  // A newly made folder carries the flag for holding messages without anyone setting it.
  EXPECT_EQ(word, titled_flag::kHoldsMessages);
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(kAttrWord, 11), &word, 2), 0);
  EXPECT_EQ(word, 9);
  EXPECT_EQ(GetAttribute(&folders, kUnread, &word, 2), 0);
  EXPECT_EQ(word, 4);
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(kAttrLong, 32), &number, 4), 0);
  EXPECT_EQ(number, 70u);
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(kAttrLong, 33), &number, 4), 0);
  EXPECT_EQ(number, 40u);
  // Attribute type 0 is not bound to one stored field: number 1 gives the record's id, and number
  // 2 copies the raw bytes of the record.
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(0, 1), &number, 4), 0);
  EXPECT_EQ(number, record);
  std::uint8_t raw[34];
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(0, 2), raw, sizeof raw), 0);
  EXPECT_EQ(std::memcmp(raw, mailbox_->bytes.data() + record, 34), 0);

  // Texts: a buffer too small is refused; without one the engine makes one.
  char small[8];
  // "Projects" takes eight letters and a closing zero, nine bytes in all, so a buffer of eight is
  // one too small.
  EXPECT_EQ(GetAttribute(&folders, kTitle, small, sizeof small), err::kForeignBuffer);
  void* made = folders.GetAttribute(kTitle, nullptr, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(static_cast<char*>(made), "Projects");
  // A buffer made by the engine belongs to the caller and is given back with EngineRelease.
  EngineRelease(made);
  // An attribute number the folder does not know is answered with the same code as a buffer that
  // is too small.
  EXPECT_EQ(GetAttribute(&folders, MakeAttribute(kAttrWord, 99), &word, 2), err::kForeignBuffer);

  // The unread word takes signed changes that keep it from going negative.
  std::int16_t change = -3;
  EXPECT_EQ(SetAttribute(&folders, kUnread, &change), 0);
  // 4 - 3 = 1, so the change is applied in full.
  EXPECT_EQ(mailbox_->Word(record + titled_field::kUnread), 1);
  change = -2;
  EXPECT_EQ(SetAttribute(&folders, kUnread, &change), 0);
  // 1 - 2 would be negative. The change is dropped as a whole, not cut off at zero, and the call
  // still reports success.
  EXPECT_EQ(mailbox_->Word(record + titled_field::kUnread), 1);
  change = 5;
  EXPECT_EQ(SetAttribute(&folders, kUnread, &change), 0);
  EXPECT_EQ(mailbox_->Word(record + titled_field::kUnread), 6);
}

TEST_F(TitledListTest, ABoardsHighestNumberIsNotChangedAsAnUnreadCount) {
  session_.set_login_state(2);
  BBoard boards(&session_, PostOfficeFile());
  ASSERT_EQ(AddNamedEntry(&boards, "News"), 0);
  // A change of 1 that was let through would turn the 12 into 13, so the check below can tell it
  // from a refusal.
  dirvault_->PutWord(boards.Current() + titled_field::kHighestNumber, 12);
  std::int16_t change = 1;
  EXPECT_EQ(SetAttribute(&boards, kUnread, &change), err::kFailure);
  EXPECT_EQ(dirvault_->Word(boards.Current() + titled_field::kHighestNumber), 12);
}

TEST_F(TitledListTest, BoardTotalsLeaveOutTheDirectoryUpdatesForUsers) {
  session_.set_login_state(2);
  BBoard maker(&session_, PostOfficeFile());
  ASSERT_EQ(AddNamedEntry(&maker, "General"), 0);
  ASSERT_EQ(AddNamedEntry(&maker, kDirectoryUpdatesBoard), 0);
  // The board added last is current, so these 4 messages belong to the directory updates and not
  // to General.
  dirvault_->PutWord(maker.Current() + titled_field::kMessageCount, 4);
  dirvault_->PutLong(dirvault_->MainRecord() + titled_chain::kMessageTotal, 10);
  const AttributeCode total = MakeAttribute(kAttrLong, 32);
  std::uint32_t value = 0;
  BBoard admin(&session_, PostOfficeFile());
  EXPECT_EQ(GetAttribute(&admin, total, &value, 4), 0);
  // The administrator gets the stored total, directory updates included.
  EXPECT_EQ(value, 10u);
  session_.set_login_state(1);
  BBoard user(&session_, PostOfficeFile());
  EXPECT_EQ(GetAttribute(&user, total, &value, 4), 0);
  // For a user the 4 messages of the directory updates are taken off the stored 10, which leaves
  // 6.
  EXPECT_EQ(value, 6u);
}

TEST_F(TitledListTest, AddingFromAnotherKindOfObjectIsRefused) {
  Folder folders(&session_, MailboxFile());
  Roster lists(&session_, MailboxFile());
  // A private list is no source that a folder list can copy an entry from, although both are
  // titled lists.
  EXPECT_EQ(AddFromObject(&folders, &lists, 0, nullptr), err::kFailure);
}

}  // namespace
}  // namespace po
