// The recipient list and the message-reference list of a record on a built
// post office: what a recipient resolves to, and the references a list of
// borrowed messages holds.

#include <gtest/gtest.h>

#include "engine/files/db_header.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_record.h"
#include "messages/lists/msg_ref_q.h"
#include "messages/lists/par_list.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

// Checks what the recipient list stores for the objects added to it, and how a list of borrowed
// messages changes the reference count of a stored record. The fixture builds an office and logs
// in as Smith. Cursor finds an entry by its title, and the recipient list takes its value from
// where that cursor stands. StoredCount loads the record's header anew, so the tests compare the
// stored count and not the list's own bookkeeping.
constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);

struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

class RecipientListTest : public MessageOfficeTest {
 protected:
  void SetUp() override {
    BuildOffice();
    session_ = LogIn(kSmith);
  }
  Object Cursor(ObjectType type, const char* name) {
    Object cursor(OpenObject(session_.get(), nullptr, type));
    EXPECT_NE(FindEntry(cursor.get(), kName, name, find_mode::kExact), 0u) << name;
    return cursor;
  }
  std::int16_t StoredCount(std::uint32_t slot) {
    // A new object for every call, so that no header loaded earlier hides a changed count; -1
    // means the record did not load.
    HeadStrm probe(session_.get(), slot, 0);
    return probe.Load() != 0 ? probe.header().reference_count : -1;
  }

  LoggedIn session_;
};

TEST_F(RecipientListTest, RecipientsResolveToTheMailboxThatReceivesTheMessage) {
  ParList list(session_.get());
  Object jones = Cursor(object_type::kDirectory, kJones);
  Object far = Cursor(object_type::kDirectory, kFar);
  Object folder = Cursor(object_type::kFolders, kFolderTitle);
  Object board = Cursor(object_type::kBulletinBoards, kBoardTitle);
  // Noted before Far is added, as adding him moves his cursor to this entry.
  const std::uint32_t branch_entry = Cursor(object_type::kDirectory, kBranch)->Current();
  ASSERT_EQ(list.Add(jones.get(), 8, nullptr), 0);
  // Added with 0x800 but listed as kind 0x8000 with the branch's entry and user number, since the
  // message goes to that post office.
  ASSERT_EQ(list.Add(far.get(), 0x800, nullptr), 0);
  EXPECT_EQ(far->Current(), branch_entry) << "the cursor moved to the post office";
  ASSERT_EQ(list.Add(folder.get(), 256, nullptr), 0);
  ASSERT_EQ(list.Add(board.get(), 512, nullptr), 0);
  // The different kind does not make Jones a new recipient: the call returns -1 and the count
  // stays at 4, yet his use count goes up.
  EXPECT_EQ(list.Add(jones.get(), 0x800, nullptr), -1) << "already a recipient";
  EXPECT_EQ(list.Count(), 4u);

  struct Expect {
    std::uint32_t value;
    std::uint32_t kind;
    std::int32_t user;
  };
  // In the order of adding. The folder and the board both carry Smith's user number, as he is the
  // session's user.
  const Expect expected[] = {
      {jones->Current(), 8, jones_},
      {branch_entry, 0x8000, branch_},
      {folder->Current(), 256, smith_},
      {board->Current(), 512, smith_},
  };
  std::size_t n = 0;
  for (std::uint32_t id = list.FirstId(); id != 0; id = list.NextId(), ++n) {
    ASSERT_LT(n, std::size(expected));
    std::uint32_t value = 0, kind = 0, user = 0;
    list.GetAttribute(0, &value, sizeof value);
    list.GetAttribute(ParList::kKind, &kind, sizeof kind);
    list.GetAttribute(ParList::kUserNumber, &user, sizeof user);
    EXPECT_EQ(value, expected[n].value) << n;
    EXPECT_EQ(kind, expected[n].kind) << n;
    EXPECT_EQ(user, static_cast<std::uint32_t>(expected[n].user)) << n;
  }
  const auto branch_number = static_cast<std::uint32_t>(branch_);
  // A hit also moves the list: Current is 2 afterwards, the branch being the second recipient
  // added.
  EXPECT_NE(list.Find(ParList::kUserNumber, &branch_number, 0), 0u);
  EXPECT_EQ(list.Current(), 2u);
  // Back to Jones, because the search left the list on the branch and the next line reads the
  // current node.
  list.FirstId();
  EXPECT_EQ(ParList::Of(*list.current_node()).uses, 2) << "Jones was named twice";
}

TEST_F(RecipientListTest, AFolderAndAUserWhoseIdsAreEqualStayTwoRecipients) {
  ParList list(session_.get());
  Object jones = Cursor(object_type::kDirectory, kJones);
  Object folder = Cursor(object_type::kFolders, kFolderTitle);
  ASSERT_EQ(list.Add(jones.get(), 8, nullptr), 0);
  // A folder record of the mailbox file may lie at the same number as a
  // directory entry of dirvault: they are still two recipients.
  folder->SetCurrent(jones->Current());
  // Both entries now have the same value, so just the kinds, 8 and 256, keep them apart.
  EXPECT_EQ(list.Add(folder.get(), 256, nullptr), 0);
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(RecipientListTest, BorrowedMessagesHoldOneReferenceEachUntilGivenBack) {
  MessageToPost plan;
  plan.subject = "Borrowed";
  // Two deliveries, one to the folder and one to the board, give the stored record a count of 2 to
  // start from.
  plan.recipients = {{kFolderTitle, 256}, {kBoardTitle, 512}};
  const PostedMessage posted = PostMessage(session_.get(), plan);
  ASSERT_EQ(posted.error, err::kOk);
  const std::vector<HeldMessage> kept = FolderMessages(session_.get(), kFolderTitle);
  ASSERT_EQ(kept.size(), 1u);
  const DBP folder = Cursor(object_type::kFolders, kFolderTitle)->Current();
  const DBP board = Cursor(object_type::kBulletinBoards, kBoardTitle)->Current();

  MsgRefQ references(session_.get());
  HeadBuf in_folder(session_.get(), posted.slot, posted.sequence);
  // A back reference names the link, its container and the container's kind; AddRecord uses it to
  // find the message.
  in_folder.set_back_reference({kept[0].link, folder, kFolderContainer});
  HeadBuf on_board(session_.get(), posted.slot, posted.sequence);
  on_board.set_back_reference({1, board, kBoardContainer});
  ASSERT_EQ(references.AddRecord(in_folder), 0);
  ASSERT_EQ(references.AddRecord(in_folder), 0) << "the same link: one more use";
  ASSERT_EQ(references.AddRecord(on_board), 0);
  EXPECT_EQ(references.Count(), 2u);
  // 2 from the deliveries, 1 for the folder link and 1 for the board link. The repeated add raised
  // a use count, not the stored one.
  EXPECT_EQ(StoredCount(posted.slot), 4);

  HeadBuf nowhere(session_.get(), posted.slot, posted.sequence);
  // The folder is right but holds no such link, so the add must fail without taking a reference.
  nowhere.set_back_reference({kept[0].link + 2, folder, kFolderContainer});
  EXPECT_EQ(references.AddRecord(nowhere), -1) << "not in that folder";
  nowhere.set_back_reference({kept[0].link, folder, 0x80});
  EXPECT_EQ(references.AddRecord(nowhere), -1) << "not a container kind";
  EXPECT_EQ(StoredCount(posted.slot), 4);

  references.FirstId();
  // The entry held one stored reference for its two uses, so the count falls by one, from 4 to 3.
  ASSERT_EQ(references.Delete(), 0) << "two uses, removed at once";
  EXPECT_EQ(references.Count(), 1u);
  EXPECT_EQ(StoredCount(posted.slot), 3);
  references.Clear();
  EXPECT_EQ(references.Count(), 0u);
  // Clear gave back the board's reference, and what remains are the two deliveries.
  EXPECT_EQ(StoredCount(posted.slot), 2);
}

}  // namespace
}  // namespace po::test
