// Deleting a folder, the inbox, a bulletin board or a mailing list: the
// deletion either completes or changes nothing, and every one is reported
// to the progress callback (kind 7, begun and ended).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/progress_notifier.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/bboard.h"
#include "engine/lists/folder.h"
#include "engine/lists/inbox.h"
#include "engine/lists/roster.h"
#include "engine/lists/titled_record.h"
#include "engine/files/user_pt.h"
#include "tests/support/list_builder.h"
#include "tests/support/titled_fixture.h"
#include "tests/support/upkeep_fixture.h"

namespace po {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

// Copies the two values out of the notifier during the callback, so a test can compare them after
// the deletion has returned. The defaulted equality lets whole vectors be compared, which checks
// the number and order of notices as well.
struct Notice {
  ProgressKind kind;
  ProgressState state;
  bool operator==(const Notice&) const = default;
};

// The callback is a plain function with no fixture to write to, so the notices are kept in a
// static vector. It outlives each test, so it has to be cleared before the deletion being
// measured.
std::vector<Notice>& Notices() {
  static std::vector<Notice> notices;
  return notices;
}

std::int16_t RecordNotice(ProgressNotifier* notice) {
  Notices().push_back({notice->kind(), notice->state()});
  return 1;
}

// One begin followed by one end is expected both for a deletion that succeeds and for one that is
// refused.
const std::vector<Notice> kBegunAndEnded = {{ProgressKind::kEmptyContainer, ProgressState::kBegun},
                                            {ProgressKind::kEmptyContainer, ProgressState::kEnded}};

class TitledDeleteTest : public test::TitledFixture {
 protected:
  // Log-in state 2 is needed because boards and public lists refuse changes from an ordinary user.
  TitledDeleteTest() {
    Notices().clear();
    session_.set_progress_callback(RecordNotice);
    session_.set_login_state(2);
  }
};

TEST_F(TitledDeleteTest, EveryDeletionIsReportedAlsoOfARecordWithoutMessages) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Folder>()> open;
  };
  const std::vector<Case> cases = {
      {"folder", [&] { return std::make_unique<Folder>(&session_, MailboxFile()); }},
      {"inbox", [&] { return std::make_unique<Inbox>(&session_, MailboxFile()); }},
      {"board", [&] { return std::make_unique<BBoard>(&session_, PostOfficeFile()); }},
      {"private list", [&] { return std::make_unique<Roster>(&session_, MailboxFile()); }},
      {"public list", [&] { return std::make_unique<PubRoster>(&session_, PostOfficeFile()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Folder> list = c.open();
    // Adding through an inbox cursor would make a folder, so the inbox case deletes the record the
    // fixture already supplies.
    if (std::string(c.what) != "inbox") {
      ASSERT_EQ(AddNamedEntry(list.get(), "Empty"), 0);
    }
    ASSERT_NE(list->First(), 0u);
    // Drops whatever was recorded while the record was being made, leaving only the notices of the
    // deletion itself.
    Notices().clear();
    EXPECT_EQ(DeleteEntry(list.get()), 0);
    EXPECT_EQ(Notices(), kBegunAndEnded);
  }
}

TEST_F(TitledDeleteTest, AContainerWhoseMessagesCannotBeReleasedStaysAsItWas) {
  // A chain of links that cannot be walked: the deletion is refused
  // before anything is written.
  struct Case {
    const char* what;
    bool post_office;
    std::function<std::unique_ptr<Folder>()> open;
    DBP field;
    // Zero here, as in `messages`, means that the field is left as the new record has it.
    std::uint16_t count;
    DBP messages;
  };
  // The second case leaves the message count alone, so the link by itself must be enough to have
  // the deletion refused.
  const std::vector<Case> cases = {
      {"folder linking where no link lies", false,
       [&] { return std::make_unique<Folder>(&session_, MailboxFile()); }, titled_field::kMessages, 5, 201},
      {"folder linking beyond its file", false, [&] { return std::make_unique<Folder>(&session_, MailboxFile()); },
       titled_field::kMessages, 0, 0x7FFF0000},
      {"inbox", false, [&] { return std::make_unique<Inbox>(&session_, MailboxFile()); },
       titled_field::kMessageCount, 2, 203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both databases are replaced before the list is opened, so each cursor works on fresh bytes
    // and no case inherits planted values.
    mailbox_ = test::MemoryDatabase::Mailbox();
    dirvault_ = test::MemoryDatabase::PostOffice();
    std::unique_ptr<Folder> list = c.open();
    // "Full" sorts before "Keep" and so heads a chain of two. Unlinking it would change the
    // chain's head and show up in the byte comparison.
    if (std::string(c.what) != "inbox") {
      ASSERT_EQ(AddNamedEntry(list.get(), "Keep"), 0);
      ASSERT_EQ(AddNamedEntry(list.get(), "Full"), 0);
    }
    ASSERT_NE(list->Find(kTitle, c.what == std::string("inbox") ? "Inbox" : "Full", find_mode::kExact), 0u);
    test::MemoryDatabase& db = c.post_office ? *dirvault_ : *mailbox_;
    const DBP record = list->Current();
    if (c.count != 0) db.PutWord(record + titled_field::kMessageCount, c.count);
    if (c.messages != 0) db.PutLong(record + titled_field::kMessages, c.messages);
    // A total of 9 makes a half-done deletion visible: it would fall to 4 for a count of 5, or to
    // 7 for a count of 2.
    db.PutLong(db.MainRecord() + titled_chain::kMessageTotal, 9);
    // Taken after all planting, so a difference can only come from the deletion.
    const auto before = db.bytes;
    Notices().clear();
    EXPECT_EQ(DeleteEntry(list.get()), err::kFailure);
    EXPECT_EQ(db.bytes, before);
    EXPECT_EQ(list->Current(), record);
    EXPECT_EQ(Notices(), kBegunAndEnded);
  }
}

// The same over a user's mailbox file on disk: a folder whose chain of
// links cannot be walked is still there, byte for byte, after its deletion
// was refused.
class StoredFolderDeleteTest : public test::UpkeepTest {};

TEST_F(StoredFolderDeleteTest, AFolderWithMessagesIsLeftUnchangedOnDisk) {
  // The user has to exist before the builder logs in under that name to add the folders.
  Open();
  admin().AddLocalUser("Smith, John", "pw");
  Close();
  ASSERT_EQ(test::ListBuilder(dir_.path(), builder_->setup().name, builder_->setup().password)
                .AddFolders("Smith, John", "pw", {"Projects", "Travel"}),
            err::kOk);

  Session* session = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(session, "Smith, John", "pw"), err::kOk);
  SetProgressCallback(session, RecordNotice);
  EngineObject* folders = OpenObject(session, nullptr, object_type::kFolders);
  ASSERT_NE(FindEntry(folders, kTitle, "Projects", find_mode::kExact), 0u);
  const DBP projects = folders->Current();
  UserPT& mailbox = *session->user_file();
  // Writes to the paged file go between BeginUpdate and EndUpdate, and the bytes are read only
  // after the bracket has ended.
  mailbox.BeginUpdate();
  mailbox.WriteWord(projects + titled_field::kMessageCount, 4);
  mailbox.WriteWord(projects + titled_field::kUnread, 1);
  mailbox.WriteLong(projects + titled_field::kMessages, 0x1235);
  mailbox.EndUpdate();
  const std::string before = FileBytes("usr00001");
  // Two empty strings would compare equal, so without this check the later comparison could pass
  // without having read anything.
  ASSERT_FALSE(before.empty());

  Notices().clear();
  EXPECT_EQ(DeleteEntry(folders), err::kFailure);
  EXPECT_EQ(FileBytes("usr00001"), before);
  EXPECT_EQ(Notices(), kBegunAndEnded);
  // The folder is still in its chain; the one without messages goes.
  ASSERT_NE(FindEntry(folders, kTitle, "Projects", find_mode::kExact), 0u);
  // Travel has no planted links. Its deletion shows that the refusal left the list usable and the
  // chain intact.
  ASSERT_NE(FindEntry(folders, kTitle, "Travel", find_mode::kExact), 0u);
  EXPECT_EQ(DeleteEntry(folders), err::kOk);
  EXPECT_EQ(FindEntry(folders, kTitle, "Travel", find_mode::kExact), 0u);
  EXPECT_NE(FindEntry(folders, kTitle, "Projects", find_mode::kExact), 0u);
  // The object is closed while its session still exists, then the session is logged out, and only
  // then deleted.
  CloseObject(folders);
  LogoutSession(session);
  DeleteSession(session);
}

}  // namespace
}  // namespace po
