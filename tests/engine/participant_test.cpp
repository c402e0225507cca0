/*
 * Exercises the participant cursor of a list against in-memory copies of the mailbox and post
 * office files. A folder cursor says which list is meant, a Participant opened over it walks and
 * changes that list's chain, and raw reads of the file then confirm what was stored. Refused calls
 * are checked by comparing all bytes of the file before and after. A successful add makes the new
 * participant current, and several tests go on from that position.
 */
#include "engine/lists/participant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/lists/bboard.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/participant_record.h"
#include "engine/lists/roster.h"
#include "engine/lists/titled_record.h"
#include "tests/support/entry_source.h"
#include "tests/support/titled_fixture.h"

namespace po {
namespace {

using NameList = std::vector<std::string>;

constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kNameSize = MakeAttribute(kAttrWord, 2);
constexpr AttributeCode kUserNumber = MakeAttribute(kAttrLong, 9);
constexpr AttributeCode kParticipantCount = MakeAttribute(kAttrWord, 18);

using test::EntrySource;

class ParticipantTest : public test::TitledFixture {
 protected:
  // Adding "Team" leaves lists_ standing on it, so lists_.Current() is that list's record in the
  // tests. The check is an EXPECT because the fatal ASSERT macros return from the function and
  // cannot be used in a constructor.
  ParticipantTest() : lists_(&session_, MailboxFile()) { EXPECT_EQ(AddNamedEntry(&lists_, "Team"), 0); }

  // The cast is unchecked and holds only because type 138 yields a Participant. A null from
  // OpenObject comes through as an empty pointer, so callers can test for it.
  std::unique_ptr<Participant> Open(Folder& list) {
    return std::unique_ptr<Participant>(static_cast<Participant*>(OpenObject(&session_, &list, 138)));
  }
  std::int16_t AddEntry(Participant& p, std::uint32_t number, const char* name, std::uint16_t flags = 0) {
    EntrySource source(&session_, number, name, flags);
    return AddFromObject(&p, &source, 0, nullptr);
  }
  // A failed read gives the empty string, so it shows up as a mismatch in the caller's comparison
  // and not as an error of its own.
  static std::string Name(Participant& p) {
    char name[64] = {};
    return GetAttribute(&p, kName, name, sizeof name) == 0 ? name : "";
  }
  // Walking moves the cursor from wherever it stood; a test that needs a certain position
  // afterwards has to set it again.
  static NameList Names(Participant& p) {
    NameList names;
    for (std::uint32_t id = p.First(); id != 0; id = p.Next()) names.push_back(Name(p));
    return names;
  }
  // Checks the back links of the list's participant chain and its count.
  void ExpectParticipantChain(const test::MemoryDatabase& db, DBP list) {
    // The first participant's back link holds the position of the link field inside the list
    // record, not 0 and not the list's own id. Later ones hold the id of the participant before
    // them.
    const DBP head = list + titled_field::kFirstParticipant;
    DBP before = head;
    int count = 0;
    for (DBP at = db.Long(head); at != 0; at = db.Long(at + participant_field::kNext)) {
      EXPECT_EQ(db.Long(at + participant_field::kBack), before);
      before = at;
      // The bound ends the walk if the links form a loop. The ASSERT leaves only this helper, so
      // the calling test goes on.
      ASSERT_LT(++count, 1000);
    }
    // The count is stored apart from the chain, so an add or delete has to keep both in step; an
    // empty chain must have a stored count of 0.
    EXPECT_EQ(db.Word(list + titled_field::kParticipantCount), count);
  }

  Roster lists_;
};

TEST_F(ParticipantTest, ParticipantsAreKeptInNameOrder) {
  auto p = Open(lists_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Current(), 0u);
  // The three names are added so that the second goes in at the front and the third at the end of
  // the chain.
  EXPECT_EQ(AddEntry(*p, 11, "Brown, Ann"), 0);
  EXPECT_EQ(AddEntry(*p, 12, "Adams, Bob"), 0);
  EXPECT_EQ(Name(*p), "Adams, Bob");  // the new participant is current
  EXPECT_EQ(AddEntry(*p, 13, "Clark, Cy"), 0);
  EXPECT_EQ(Names(*p), (NameList{"Adams, Bob", "Brown, Ann", "Clark, Cy"}));
  ExpectParticipantChain(*mailbox_, lists_.Current());
  // The order ignores the case of letters; equal names keep their order.
  EXPECT_EQ(AddEntry(*p, 14, "adams, bob"), 0);
  EXPECT_EQ(AddEntry(*p, 15, "BROWN, ANN"), 0);
  EXPECT_EQ(Names(*p), (NameList{"Adams, Bob", "adams, bob", "Brown, Ann", "BROWN, ANN", "Clark, Cy"}));
  // After a reset the cursor has no participant but still knows its list.
  p->Reset();
  EXPECT_EQ(p->Current(), 0u);
  EXPECT_EQ(p->First(), mailbox_->Long(lists_.Current() + titled_field::kFirstParticipant));
  // Walking back and the list's count attribute.
  p->Last();
  EXPECT_EQ(Name(*p), "Clark, Cy");
  p->Previous();
  EXPECT_EQ(Name(*p), "BROWN, ANN");
  std::uint16_t count = 0;
  EXPECT_EQ(GetAttribute(&lists_, kParticipantCount, &count, 2), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(lists_.GetAttribute(kParticipantCount, nullptr, 0), nullptr);  // needs the caller's buffer
  ExpectParticipantChain(*mailbox_, lists_.Current());
}

TEST_F(ParticipantTest, AUserNumberIsAParticipantOnceWhereverItsNameSorts) {
  auto p = Open(lists_);
  ASSERT_EQ(AddEntry(*p, 21, "Young, Zoe"), 0);
  const DBP zoe = p->Current();
  ASSERT_EQ(AddEntry(*p, 22, "Adams, Bob"), 0);
  // The snapshot covers the whole file, so even a stray link or count written before the refusal
  // would be seen.
  const auto before = mailbox_->bytes;
  // The same entry again, now under a name that sorts before Zoe's: the
  // whole list is looked at, not only the names up to the insertion point.
  EXPECT_EQ(AddEntry(*p, 21, "Brown, Ann"), err::kDuplicateName);
  // The refused add moves the cursor from Bob, the last one added, to the participant that already
  // holds number 21.
  EXPECT_EQ(p->Current(), zoe);
  EXPECT_EQ(AddEntry(*p, 21, "Young, Zoe"), err::kDuplicateName);
  EXPECT_EQ(mailbox_->bytes, before);
  // Two entries with the same name may both be participants.
  EXPECT_EQ(AddEntry(*p, 23, "Adams, Bob"), 0);
  EXPECT_EQ(p->Count(), 3u);
}

TEST_F(ParticipantTest, AttributesOfAParticipant) {
  auto p = Open(lists_);
  ASSERT_EQ(AddEntry(*p, 77, "Smith, John"), 0);
  std::uint32_t number = 0;
  std::uint16_t size = 0;
  EXPECT_EQ(GetAttribute(p.get(), kUserNumber, &number, 4), 0);
  EXPECT_EQ(number, 77u);
  EXPECT_EQ(GetAttribute(p.get(), kNameSize, &size, 2), 0);
  // "Smith, John" has 11 characters, and the size includes the final zero.
  EXPECT_EQ(size, 12);
  // An older record that holds the two-part stored form shows it joined.
  const DBP record = p->Current();
  test::MemoryDatabase& db = *mailbox_;
  const char two_parts[] = "Smith\0John";  // and the final zero: 11 bytes
  // The record's name field holds the position of the text, not the text, so the bytes are
  // overwritten there and the length word is then set to 11.
  std::memcpy(db.bytes.data() + db.Long(record + participant_field::kName), two_parts, sizeof two_parts);
  db.PutWord(record + participant_field::kNameLength, sizeof two_parts);
  EXPECT_EQ(Name(*p), "Smith, John");
  EXPECT_EQ(GetAttribute(p.get(), kNameSize, &size, 2), 0);
  // The size is that of the joined form, not the stored one: 5 for "Smith", 2 for the comma and
  // space, 4 for "John" and 1 for the final zero make 12, while 11 bytes are stored.
  EXPECT_EQ(size, 12);
  // Without a buffer the name comes back in memory the engine allocates, which the caller must
  // hand to EngineRelease. The list's count, in contrast, gives null when no buffer is passed.
  void* made = p->GetAttribute(kName, nullptr, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(static_cast<char*>(made), "Smith, John");
  EngineRelease(made);
  char tiny[4];
  // The name needs 12 bytes and the buffer has 4; the call answers with an error instead of a
  // shortened name.
  EXPECT_EQ(GetAttribute(p.get(), kName, tiny, sizeof tiny), err::kForeignBuffer);
}

TEST_F(ParticipantTest, RefusedAdds) {
  auto p = Open(lists_);
  const auto before = mailbox_->bytes;
  EXPECT_EQ(AddEntry(*p, 5, "Head Office", 0x0003), err::kPostOfficeParticipant);
  EXPECT_EQ(AddFromObject(p.get(), nullptr, 0, nullptr), err::kFailure);
  Roster other(&session_, MailboxFile());
  EXPECT_EQ(AddFromObject(p.get(), &other, 0, nullptr), err::kFailure);  // not a source of entries
  // One comparison covers all three refusals above.
  EXPECT_EQ(mailbox_->bytes, before);
  // A list with 200 participants takes no more.
  ASSERT_EQ(AddEntry(*p, 1, "First, One"), 0);
  // Only the count word is raised, while the chain still holds one participant. The refusal that
  // follows shows that the limit is judged by the stored count, so 200 real adds are not needed.
  mailbox_->PutWord(lists_.Current() + titled_field::kParticipantCount, 200);
  const auto full = mailbox_->bytes;
  EXPECT_EQ(AddEntry(*p, 2, "Second, Two"), err::kFull);
  EXPECT_EQ(mailbox_->bytes, full);
  EXPECT_EQ(GetMaxCount(p.get()), 200u);
}

TEST_F(ParticipantTest, DeletingUnlinksAndGoesBackToTheFirst) {
  auto p = Open(lists_);
  for (auto [n, name] : {std::pair{1u, "Adams, A"}, {2u, "Brown, B"}, {3u, "Clark, C"}}) ASSERT_EQ(AddEntry(*p, n, name), 0);
  p->First();
  p->Next();
  // Brown is in the middle, which tells the two possible outcomes apart: the cursor goes back to
  // Adams, the first, and not on to Clark, the next.
  EXPECT_EQ(DeleteEntry(p.get()), 0);
  EXPECT_EQ(Name(*p), "Adams, A");
  EXPECT_EQ(Names(*p), (NameList{"Adams, A", "Clark, C"}));
  ExpectParticipantChain(*mailbox_, lists_.Current());
  p->Last();
  EXPECT_EQ(DeleteEntry(p.get()), 0);
  // The delete before this one took Clark and put the cursor back on Adams, so this call empties
  // the list without any move in between.
  EXPECT_EQ(DeleteEntry(p.get()), 0);
  const DBP list = lists_.Current();
  EXPECT_EQ(mailbox_->Long(list + titled_field::kFirstParticipant), 0u);
  EXPECT_EQ(mailbox_->Word(list + titled_field::kParticipantCount), 0);
  EXPECT_EQ(p->Current(), 0u);
  // With no current participant, deleting is an error, unlike DeleteUser for a number that is
  // already gone.
  EXPECT_EQ(DeleteEntry(p.get()), err::kFailure);
}

TEST_F(ParticipantTest, DeletingByUserNumberTakesAParticipantAlreadyGoneAsDone) {
  // Two cursors over one list, as two stations have them: one removes
  // Brown while the other still holds it from an earlier walk.
  auto mine = Open(lists_);
  for (auto [n, name] : {std::pair{1u, "Adams, A"}, {2u, "Brown, B"}, {3u, "Clark, C"}}) {
    ASSERT_EQ(AddEntry(*mine, n, name), 0);
  }
  auto theirs = Open(lists_);
  const std::uint32_t brown = 2;
  // Find leaves this cursor standing on Brown's record, which the other cursor is about to unlink.
  ASSERT_NE(theirs->Find(kUserNumber, &brown, find_mode::kExact), 0u);
  // The cursor is still on Clark, the last one added; DeleteUser looks for the number and does not
  // depend on the current participant.
  ASSERT_EQ(mine->DeleteUser(2), 0);
  const auto after_first = mailbox_->bytes;
  // Unlinking the held record a second time would rewrite its old neighbours and lower the count
  // from 2 to 1 with two participants left. The unchanged bytes show that nothing is written.
  EXPECT_EQ(theirs->DeleteUser(2), 0);
  EXPECT_EQ(mailbox_->bytes, after_first);
  EXPECT_EQ(Names(*theirs), (NameList{"Adams, A", "Clark, C"}));
  ExpectParticipantChain(*mailbox_, lists_.Current());
  EXPECT_EQ(theirs->DeleteUser(3), 0);
  EXPECT_EQ(Names(*mine), (NameList{"Adams, A"}));
  ExpectParticipantChain(*mailbox_, lists_.Current());
}

TEST_F(ParticipantTest, PublicListsAndBoardsChangeOnlyForTheAdministrator) {
  for (bool boards : {true, false}) {
    SCOPED_TRACE(boards ? "board" : "public list");
    // Each pass starts from a fresh post office, so the list made in the first pass cannot affect
    // the second.
    dirvault_ = test::MemoryDatabase::PostOffice();
    auto open = [&]() -> std::unique_ptr<Folder> {
      if (boards) return std::make_unique<BBoard>(&session_, PostOfficeFile());
      return std::make_unique<PubRoster>(&session_, PostOfficeFile());
    };
    // In this test, log-in states 2 and 3 may change the list and state 1 may only read it.
    session_.set_login_state(2);
    {
      // These cursors end with the block, so the reading below goes through new ones opened under
      // state 1.
      auto list = open();
      ASSERT_EQ(AddNamedEntry(list.get(), "Everyone"), 0);
      auto p = Open(*list);
      ASSERT_EQ(AddEntry(*p, 9, "Nine, N"), 0);
    }
    session_.set_login_state(1);
    auto list = open();
    auto p = Open(*list);
    EXPECT_EQ(Name(*p), "Nine, N");  // reading needs no rights
    const auto before = dirvault_->bytes;
    EXPECT_EQ(AddEntry(*p, 10, "Ten, T"), err::kPermissionDenied);
    EXPECT_EQ(DeleteEntry(p.get()), err::kPermissionDenied);
    EXPECT_EQ(dirvault_->bytes, before);
    session_.set_login_state(3);
    // The cursors opened under state 1 are used again here, so the right to change is judged at
    // the call and not when the cursor is opened.
    EXPECT_EQ(AddEntry(*p, 10, "Ten, T"), 0);
    EXPECT_EQ(DeleteEntry(p.get()), 0);
  }
}

TEST_F(ParticipantTest, OnlyListsAndBoardsHaveParticipants) {
  Folder folders(&session_, MailboxFile());
  ASSERT_EQ(AddNamedEntry(&folders, "Mail"), 0);
  // The folder cursor has a current entry here, so it is the kind of folder that gets the request
  // refused.
  EXPECT_EQ(OpenObject(&session_, &folders, 138), nullptr);
  EXPECT_EQ(OpenObject(&session_, nullptr, 138), nullptr);
  // A list cursor without a current list gives an empty participant cursor.
  Roster none(&session_, MailboxFile());
  // The mailbox does hold "Team", but nothing has moved the new cursor onto it. Opening still
  // succeeds, and only the add reports a failure.
  auto p = Open(none);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->First(), 0u);
  EXPECT_EQ(AddEntry(*p, 1, "Any, One"), err::kFailure);
}

TEST_F(ParticipantTest, AListCreatedFilledAndDeletedLeavesTheHeaderAsItWas) {
  const std::uint16_t lists_before = mailbox_->Word(22);
  const std::uint16_t folders_before = mailbox_->Word(28);
  // This moves lists_ from "Team" to the new list, so the participants below are added to that
  // one.
  ASSERT_EQ(AddNamedEntry(&lists_, "Short-lived"), 0);
  {
    auto p = Open(lists_);
    for (std::uint32_t n = 1; n <= 5; ++n) ASSERT_EQ(AddEntry(*p, n, ("Member, " + std::to_string(n)).c_str()), 0);
  }
  // The id is kept because the record is read again by position after lists_ has deleted it.
  const DBP list = lists_.Current();
  EXPECT_EQ(mailbox_->Word(22), lists_before + 1);
  EXPECT_EQ(DeleteEntry(&lists_), 0);
  EXPECT_EQ(mailbox_->Word(22), lists_before);
  EXPECT_EQ(mailbox_->Word(28), folders_before);
  // The participants went with it.
  EXPECT_EQ(mailbox_->Long(list + titled_field::kFirstParticipant), 0u);
  EXPECT_EQ(mailbox_->Word(list + titled_field::kParticipantCount), 0);
  ExpectChainConsistent(*mailbox_, titled_chain::kLists);
}

}  // namespace
}  // namespace po
