// Damaged list records and participant chains: every case must end in the
// fatal -27 ("DBP out of range") with the file as it was, never in a crash
// or a hang.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/lists/folder.h"
#include "engine/lists/participant.h"
#include "engine/lists/participant_record.h"
#include "engine/lists/roster.h"
#include "engine/lists/titled_record.h"
#include "tests/support/entry_source.h"
#include "tests/support/fatal_code.h"
#include "tests/support/titled_fixture.h"

namespace po {
namespace {

// The same attribute serves as a folder's title and, further down, as a participant's name.
constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);


// Builds a small intact mailbox in memory and keeps the position of each record, so that a test
// can break one link at a time. ExpectRefused applies the damage, runs an action on it and puts
// the bytes back.
class DamagedListTest : public test::TitledFixture {
 protected:
  // Three folders A, B, C and a private list with participants P1, P2.
  DamagedListTest() {
    Folder folders(&session_, MailboxFile());
    for (const char* title : {"A", "B", "C"}) AddNamedEntry(&folders, title);
    a_ = folders.Find(kTitle, "A", find_mode::kExact);
    b_ = folders.Find(kTitle, "B", find_mode::kExact);
    c_ = folders.Find(kTitle, "C", find_mode::kExact);
    Roster lists(&session_, MailboxFile());
    AddNamedEntry(&lists, "L");
    list_ = lists.Current();
    Participant p(&lists);
    for (std::uint32_t n : {1u, 2u}) {
      test::EntrySource entry(&session_, n, "Doe, Jane");
      p.Add(&entry, 0, nullptr);
    }
    // The positions come from the links themselves, so p1_ and p2_ follow the order of the chain.
    p1_ = mailbox_->Long(list_ + titled_field::kFirstParticipant);
    p2_ = mailbox_->Long(p1_ + participant_field::kNext);
  }

  // Runs `action` on the damaged file: it must end in the fatal -27 and
  // leave the bytes as they were.
  void ExpectRefused(const std::string& what, const std::function<void()>& damage,
                     const std::function<void()>& action) {
    SCOPED_TRACE(what);
    const auto intact = mailbox_->bytes;
    damage();
    // This copy is taken after the damage, so the comparison below shows that the action wrote
    // nothing, not even a partial repair or half an insertion.
    const auto damaged = mailbox_->bytes;
    EXPECT_EQ(test::FatalCode(action), err::kBadRecordId);
    EXPECT_EQ(mailbox_->bytes, damaged);
    EXPECT_FALSE(mailbox_->in_update);
    // Restoring the bytes keeps the cases independent; a test can run many of them in a row, each
    // with a single kind of damage.
    mailbox_->bytes = intact;
    session_.set_login_state(1);  // a fatal error leaves the session unusable, not logged out
  }

  void PutNext(DBP record, DBP next) { mailbox_->PutLong(record + titled_field::kNext, next); }

  DBP a_ = 0, b_ = 0, c_ = 0, list_ = 0, p1_ = 0, p2_ = 0;
};

TEST_F(DamagedListTest, BrokenFolderChainsAreAClearError) {
  // Each action opens the file afresh, so no position from before the damage is carried over.
  // Different actions are needed because each follows other links.
  auto walk = [&] {
    Folder folders(&session_, MailboxFile());
    CountEntries(&folders);
  };
  auto walk_back = [&] {
    Folder folders(&session_, MailboxFile());
    folders.Last();
    // Previous returns 0 at the front of the chain. A loop of back links has no front, so only the
    // engine's own check can end this loop.
    while (folders.Previous() != 0) {
    }
  };
  auto list_titles = [&] {
    Folder folders(&session_, MailboxFile());
    Titles(folders);
  };
  auto remove_b = [&] {
    Folder folders(&session_, MailboxFile());
    folders.Find(kTitle, "B", find_mode::kExact);
    folders.Delete();
  };
  // The new title sorts behind A, B and C, so the search for its place has to run through the
  // whole chain and into the loop.
  auto create = [&] {
    Folder folders(&session_, MailboxFile());
    AddNamedEntry(&folders, "Zed");
  };
  // One page beyond the last byte, so the position is outside the file whatever its present
  // length.
  const std::uint32_t past_end = static_cast<std::uint32_t>(mailbox_->bytes.size()) + 512;
  ExpectRefused("next link past the end of the file", [&] { PutNext(b_, past_end); }, walk);
  ExpectRefused("next link into the key page", [&] { PutNext(b_, 600); }, walk);
  ExpectRefused("next link into the header", [&] { PutNext(b_, 40); }, walk);
  ExpectRefused("odd next link", [&] { PutNext(b_, c_ + 1); }, walk);
  // Offset 1024 + 490 leaves 22 bytes before the page ends at 1536, too few for a record.
  ExpectRefused("record across a page check", [&] { PutNext(b_, 1024 + 490); }, walk);
  ExpectRefused("first record outside the file", [&] { mailbox_->PutLong(30, past_end); }, walk);
  // These links are valid positions of real records, so a range check alone would let them pass;
  // the walk has to notice that it does not end.
  ExpectRefused("a record that names itself next", [&] { PutNext(c_, c_); }, walk);
  ExpectRefused("two records that name each other", [&] { PutNext(c_, b_); }, walk);
  ExpectRefused("a loop met while inserting", [&] { PutNext(c_, a_); }, create);
  // Going back from C leads to B, then A, and from there to C again.
  ExpectRefused("a back link loop", [&] { mailbox_->PutLong(a_ + titled_field::kBack, c_); }, walk_back);
  ExpectRefused("a back link outside the file",
                [&] { mailbox_->PutLong(b_ + titled_field::kBack, past_end); }, walk_back);
  ExpectRefused("a title outside the file",
                [&] { mailbox_->PutLong(b_ + titled_field::kTitle, past_end); }, list_titles);
  ExpectRefused("a title longer than its page",
                [&] { mailbox_->PutWord(b_ + titled_field::kTitleLength, 600); }, list_titles);
  ExpectRefused("no main record", [&] { mailbox_->PutLong(124, 0); },
                [&] {
                  Folder folders(&session_, MailboxFile());
                  folders.Last();
                });
  // Deleting through links that do not name the record back writes nothing.
  ExpectRefused("a back link to the wrong record",
                [&] { mailbox_->PutLong(b_ + titled_field::kBack, c_); }, remove_b);
  ExpectRefused("a next record that does not link back",
                [&] { mailbox_->PutLong(c_ + titled_field::kBack, a_); }, remove_b);
}

// A titled file that counts the reads of its bytes.
class CountingTitledFile : public test::MemoryTitledFile {
 public:
  // The counter belongs to the test and is only borrowed, so it must outlive the file object. The
  // Folder that owns the file is gone when the action ends.
  CountingTitledFile(Session* session, std::shared_ptr<test::MemoryDatabase> db, int* reads)
      : MemoryTitledFile(session, std::move(db), false), reads_(reads) {}

 protected:
  void Read(DBP at, std::uint8_t* out, std::size_t n) override {
    ++*reads_;
    MemoryTitledFile::Read(at, out, n);
  }

 private:
  int* reads_;
};

// A limit on the steps taken from the end pointer would be useless here, because the end pointer
// is damaged as well. The file's real length has to bound the walk.
TEST_F(DamagedListTest, ALoopUnderADamagedEndPointerIsRefusedWithinTheFilesLength) {
  // The end pointer names 4 GB; the walk is bounded by the records the
  // file's bytes can hold, not by millions of steps.
  int reads = 0;
  ExpectRefused(
      "a loop under an end pointer far past the file",
      [&] {
        mailbox_->PutLong(0, 0xFFFFFF00u);
        PutNext(c_, a_);
      },
      [&] {
        // The folder gets the counting file in place of the usual one, so reads covers this action
        // alone.
        Folder folders(&session_, std::make_unique<CountingTitledFile>(&session_, mailbox_, &reads));
        AddNamedEntry(&folders, "Zed");
      });
  // The error code alone would also be reached after millions of steps, so the read count is what
  // proves the tighter bound.
  EXPECT_LT(reads, 20000);
}

TEST_F(DamagedListTest, HiddenRecordsInALoopAreAClearErrorToo) {
  // First passes over hidden records. With all three hidden and C leading back to A it finds
  // nothing to stop at, so the search for a visible record needs the same bound as an ordinary
  // walk.
  ExpectRefused(
      "a loop of hidden records",
      [&] {
        for (DBP r : {a_, b_, c_}) mailbox_->PutWord(r + titled_field::kFlags, titled_flag::kHidden);
        PutNext(c_, a_);
      },
      [&] {
        Folder folders(&session_, MailboxFile());
        folders.First();
      });
}

TEST_F(DamagedListTest, BrokenParticipantChainsAreAClearError) {
  // These four actions reach the participants in different ways: counting, adding, deleting the
  // list that owns them, and reading a name. Each first moves to the list with First, since a
  // Participant works on the list's current record.
  auto walk = [&] {
    Roster lists(&session_, MailboxFile());
    lists.First();
    Participant p(&lists);
    p.Count();
  };
  auto add = [&] {
    Roster lists(&session_, MailboxFile());
    lists.First();
    Participant p(&lists);
    test::EntrySource entry(&session_, 99, "Doe, Jane");
    p.Add(&entry, 0, nullptr);
  };
  // Deleting a list takes its participants with it, so a broken chain must be found before
  // anything is removed.
  auto remove_list = [&] {
    Roster lists(&session_, MailboxFile());
    lists.First();
    lists.Delete();
  };
  auto read_name = [&] {
    Roster lists(&session_, MailboxFile());
    lists.First();
    Participant p(&lists);
    char name[64];
    p.GetAttribute(kTitle, name, sizeof name);
  };
  auto put_next = [&](DBP at, DBP next) { mailbox_->PutLong(at + participant_field::kNext, next); };
  const std::uint32_t past_end = static_cast<std::uint32_t>(mailbox_->bytes.size()) + 100;
  ExpectRefused("next participant outside the file", [&] { put_next(p1_, past_end); }, walk);
  // Position 8 lies inside the header, where no participant can be stored.
  ExpectRefused("first participant in the header", [&] { mailbox_->PutLong(list_ + 12, 8); }, walk);
  ExpectRefused("a participant that names itself next", [&] { put_next(p2_, p2_); }, walk);
  ExpectRefused("a participant loop met while adding", [&] { put_next(p2_, p1_); }, add);
  ExpectRefused("a participant loop met while deleting the list", [&] { put_next(p2_, p2_); }, remove_list);
  // The chain itself is intact here; only the pointer from the participant to its name is wrong,
  // so the error appears when the name is read.
  ExpectRefused("a name outside the file", [&] { mailbox_->PutLong(p1_ + participant_field::kName, past_end); },
                read_name);
  // P1 is the first participant, yet its back link names P2, the one after it. Deletion must check
  // this link before it trusts the chain.
  ExpectRefused("a participant back link to the wrong place",
                [&] { mailbox_->PutLong(p1_ + participant_field::kBack, p2_); }, remove_list);
}

}  // namespace
}  // namespace po
