// InsertMessageLink on mailbox and post office files in memory: the link
// chain and counters of folders and the inbox, the numbering and read
// pointers of boards, and the faults of drifted counts and full boards.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/files/db_header.h"
#include "engine/lists/titled_record.h"
#include "messages/delivery/delivery.h"
#include "messages/lists/message_link.h"
#include "tests/support/fatal_code.h"
#include "tests/support/titled_fixture.h"

namespace po::test {
namespace {

// Offsets from the main record's position to the file's two totals; the tests add them to
// MainRecord() and read the result with Long.
constexpr std::uint32_t kMainTotal = 36;
constexpr std::uint32_t kMainUnread = 40;

class InsertLinkTest : public TitledFixture {
 protected:
  InsertLinkTest() {
    session_.set_user_number(7);
    inbox_ = mailbox_->Long(header::kInbox);
  }

  // The links of the inbox chain, checking every back link.
  std::vector<MessageLink> Chain() {
    // Follows the chain by the next field, which stands at the very start of a link, so Long(at)
    // gives the next link. The walk begins at the container's first-link field, because the first
    // link's back field names that field and not another link.
    std::vector<MessageLink> links;
    DBP before = inbox_ + titled_field::kMessages;
    for (DBP at = mailbox_->Long(before); at != 0; at = mailbox_->Long(at)) {
      std::uint8_t bytes[MessageLink::kSize];
      std::memcpy(bytes, mailbox_->bytes.data() + at, sizeof bytes);
      links.push_back(MessageLink::Decode(bytes));
      EXPECT_EQ(links.back().back, before) << "back link of " << at;
      before = at;
      // Ends the walk after 101 links, so that a looping chain shows up as a wrong size and not as
      // a test that hangs.
      if (links.size() > 100) break;
    }
    return links;
  }
  InsertedLink Insert(std::uint16_t flags, std::uint32_t slot) {
    // The sequence is derived from the slot, so slot 2 carries 1002 and a test can recognise a
    // link by either number. The last argument is false for a link chain in a mailbox and true for
    // a numbered board.
    auto file = MailboxFile();
    return InsertMessageLink(&session_, *file, flags, 1000 + slot, slot, inbox_, false);
  }
  // A board record of dirvault that counts in the main record's totals.
  DBP MakeBoard() {
    // The allocation and the flag are written inside one Begin/End pair, so the board is complete
    // before a message is posted to it.
    dirvault_->Begin();
    const DBP board = dirvault_->Allocate(TitledRecord::kSize);
    dirvault_->PutWord(board + titled_field::kFlags, titled_flag::kHoldsMessages);
    dirvault_->End();
    return board;
  }
  // The message is posted as the session's current user, whose read pointer may move; a test
  // changes the sender with set_user_number before the call.
  InsertedLink Post(DBP board, std::uint32_t slot) {
    auto file = PostOfficeFile();
    return InsertMessageLink(&session_, *file, 0, 1000 + slot, slot, board, true);
  }
  // Read pointers are two-byte table entries indexed by user number. A lookup that answers 0 means
  // there is no entry for the user, and that counts as a pointer of 0.
  std::uint16_t ReadPointer(DBP board, std::uint32_t user) {
    const DBP at = dirvault_->TableEntry(board + titled_field::kReadPointers, 2, user, false);
    return at == 0 ? 0 : dirvault_->Word(at);
  }

  DBP inbox_ = 0;
};

TEST_F(InsertLinkTest, LinksJoinTheEndOfTheChainWithTheirNumbersAndCounters) {
  const DBP main = mailbox_->MainRecord();
  // The flag makes the inbox count in the main record's totals. Without it the totals checked at
  // the end would stay 0, as the test of drifted counts shows.
  mailbox_->PutWord(inbox_ + titled_field::kFlags, titled_flag::kHoldsMessages);
  ASSERT_EQ(Insert(0x0012, 1).error, err::kOk);
  // 0x8001 is stored as 0x0001. Bit 0 is the read mark, so of the three links this one is left out
  // of the unread counters: 3 messages, 2 unread.
  ASSERT_EQ(Insert(0x8001, 2).error, err::kOk) << "bit 15 is never written";
  const InsertedLink third = Insert(0, 3);
  ASSERT_EQ(third.error, err::kOk);

  const std::vector<MessageLink> links = Chain();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].slot, 1u);
  EXPECT_EQ(links[0].sequence, 1001u);
  EXPECT_EQ(links[0].flags, 0x0012);
  EXPECT_EQ(links[1].flags, 0x0001);
  EXPECT_EQ(links[2].next, 0u);
  // The second link's next field is the position of the third, and the Long at that position is
  // the third's own next field, 0 at the end of the chain.
  EXPECT_EQ(mailbox_->Long(links[1].next), 0u) << "the third is last";
  EXPECT_EQ(links[1].next, third.id);
  EXPECT_EQ(mailbox_->Word(inbox_ + titled_field::kMessageCount), 3);
  EXPECT_EQ(mailbox_->Word(inbox_ + titled_field::kUnread), 2) << "the read link is not unread";
  EXPECT_EQ(mailbox_->Long(main + kMainTotal), 3u);
  EXPECT_EQ(mailbox_->Long(main + kMainUnread), 2u);
  EXPECT_EQ(mailbox_->abandoned, 0);
}

TEST_F(InsertLinkTest, ACountThatDriftedFromTheChainNeitherSplicesNorOverwritesAndIsPutRight) {
  // Two links stand in the chain when the count is falsified, so 0 and 1 are too low and 5 is too
  // high. In each case the third link must join after the second and the count must become 3.
  for (std::uint16_t stored : {0, 1, 5}) {
    mailbox_ = MemoryDatabase::Mailbox();
    // The inbox position belongs to one database, so it is read again from the new mailbox of each
    // round.
    inbox_ = mailbox_->Long(header::kInbox);
    ASSERT_EQ(Insert(0, 1).error, err::kOk);
    ASSERT_EQ(Insert(0, 2).error, err::kOk);
    mailbox_->PutWord(inbox_ + titled_field::kMessageCount, stored);
    ASSERT_EQ(Insert(0, 3).error, err::kOk);
    const std::vector<MessageLink> links = Chain();
    ASSERT_EQ(links.size(), 3u) << "count " << stored;
    EXPECT_EQ(links[0].slot, 1u) << "count " << stored;
    EXPECT_EQ(links[1].slot, 2u) << "count " << stored;
    EXPECT_EQ(links[2].slot, 3u) << "count " << stored;
    EXPECT_EQ(mailbox_->Word(inbox_ + titled_field::kMessageCount), 3) << "count " << stored;
    EXPECT_EQ(mailbox_->Long(mailbox_->MainRecord() + kMainTotal), 0u) << "an inbox without flag 0x0004";
  }
}

TEST_F(InsertLinkTest, ALoopingChainEndsTheDeliveryWithoutWriting) {
  ASSERT_EQ(Insert(0, 1).error, err::kOk);
  const DBP first = mailbox_->Long(inbox_ + titled_field::kMessages);
  mailbox_->PutLong(first, first);  // the link names itself
  // Taken after the chain is damaged, so the comparison of the whole file catches a single byte
  // written before the loop was noticed.
  const std::vector<std::uint8_t> before = mailbox_->bytes;
  EXPECT_EQ(FatalCode([&] { Insert(0, 2); }), err::kBadRecordId);
  EXPECT_EQ(mailbox_->bytes, before);
}

TEST_F(InsertLinkTest, BoardMessagesAreNumberedAndTheSendersPointerMovesOn) {
  const DBP board = MakeBoard();
  const DBP main = dirvault_->MainRecord();
  const InsertedLink first = Post(board, 1);
  ASSERT_EQ(first.error, err::kOk);
  // A board keeps 8-byte table entries indexed by message number: the returned id is the position
  // of entry 1, with the slot at offset 0 and the sequence at offset 4.
  EXPECT_EQ(first.id, dirvault_->TableEntry(board + titled_field::kMessages, 8, 1, false));
  EXPECT_EQ(dirvault_->Long(first.id), 1u);
  EXPECT_EQ(dirvault_->Long(first.id + 4), 1001u);
  EXPECT_EQ(ReadPointer(board, 7), 1) << "the sender has read its own message";

  // Another user posts: the sender's pointer stays behind.
  session_.set_user_number(8);
  // A sender's pointer advances only if it stood at the number just before the new message. User 8
  // is at 0 and posts number 2, so it stays at 0; user 7 is at 1 and posts number 3, so it stays
  // at 1.
  ASSERT_EQ(Post(board, 2).error, err::kOk);
  session_.set_user_number(7);
  ASSERT_EQ(Post(board, 3).error, err::kOk);
  EXPECT_EQ(ReadPointer(board, 7), 1) << "it stood at 1, not at 2";
  EXPECT_EQ(ReadPointer(board, 8), 0) << "it stood at 0, not at 1";
  // On a board this field holds the last number given out, while in the inbox the same field
  // counts unread messages.
  EXPECT_EQ(dirvault_->Word(board + titled_field::kUnread), 3) << "last number";
  EXPECT_EQ(dirvault_->Word(board + titled_field::kMessageCount), 3);
  EXPECT_EQ(dirvault_->Long(main + kMainTotal), 3u);
  EXPECT_EQ(dirvault_->Long(main + kMainUnread), 3u);

  session_.set_login_state(3);  // the post office posts: no read pointer
  session_.set_user_number(9);
  ASSERT_EQ(Post(board, 4).error, err::kOk);
  EXPECT_EQ(ReadPointer(board, 9), 0);
}

TEST_F(InsertLinkTest, ABoardWhoseLastNumberIs65535TakesNoMore) {
  const DBP board = MakeBoard();
  // Numbers are 16-bit words, so after 65535 there is no next number. The insert must be refused
  // before it changes a byte and must not leave an update open.
  dirvault_->PutWord(board + titled_field::kUnread, 0xFFFF);
  const std::vector<std::uint8_t> before = dirvault_->bytes;
  const InsertedLink refused = Post(board, 1);
  EXPECT_EQ(refused.error, err::kFull);
  EXPECT_EQ(refused.id, 0u);
  EXPECT_EQ(dirvault_->bytes, before);
  EXPECT_FALSE(dirvault_->in_update);
}

TEST_F(InsertLinkTest, AContainerThatCannotBeARecordIsRefused) {
  auto file = MailboxFile();
  // Neither position can hold a record: the first lies far beyond the file's end and 0 stands for
  // no record. Both are refused without a commit.
  EXPECT_EQ(InsertMessageLink(&session_, *file, 0, 1, 1, 0x7FFFFFF0, false).error, err::kFailure);
  EXPECT_EQ(InsertMessageLink(&session_, *file, 0, 1, 1, 0, false).error, err::kFailure);
  EXPECT_EQ(mailbox_->committed, 0);
}

}  // namespace
}  // namespace po::test
