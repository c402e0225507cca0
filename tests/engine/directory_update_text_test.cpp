// The directory-update text: the changes a post-office log-in records, the
// blocks written for them, the file they go to, and the counts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep_changes.h"
#include "engine/directory/dir_upkeep_counts.h"
#include "engine/directory/directory_update_text.h"
#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/files/user_pt.h"
#include "platform/fault_env.h"
#include "tests/support/disk_by_path_env.h"
#include "tests/support/list_builder.h"
#include "tests/support/message_poster.h"
#include "tests/support/upkeep_fixture.h"

namespace po::test {
namespace {

using Lines = std::vector<std::string>;

// Runs the test in the post office directory: the end of a post-office
// log-in writes TWMUPDAT into the current directory.
class ScopedWorkDirectory {
 public:
  // previous_ is filled in the initializer list, before the body changes directory, so it holds
  // the path to go back to.
  explicit ScopedWorkDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  // Brings the old directory back even when a failed ASSERT has cut the test short, so the next
  // test does not start in this one's directory.
  ~ScopedWorkDirectory() { std::filesystem::current_path(previous_); }
  ScopedWorkDirectory(const ScopedWorkDirectory&) = delete;
  ScopedWorkDirectory& operator=(const ScopedWorkDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// The lines of a text whose every line ends with CR LF.
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      // A tail without CR LF becomes a marked line, which makes a comparison with the expected
      // lines fail: "a\r\nb" gives "a" and "<no CR LF:>b".
      lines.push_back("<no CR LF:>" + text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    // Steps over the CR LF pair. A text that ends with one brings at to text.size(), so no empty
    // last line is added.
    at = end + 2;
  }
  return lines;
}

// Drives WriteDirectoryUpdateFile and the end of a log-in over the list of changed entries that
// the session keeps. A test opens a recording post office, changes entries through the fixture,
// then reads update.txt or TWMUPDAT back as lines.
class UpdateTextTest : public UpkeepTest {
 protected:
  // Two settings decide what is listed: the mail flag of the post office, set here, and the
  // exchange defaults, which a test may pass to leave entries out.
  void OpenRecording(ExchangeDefaults exchange = {}) {
    PostOfficeSetup setup;
    setup.name = "HEAD OFFICE";
    setup.flags = 0x02;  // the directory updates are mailed
    AdminSetup admin;
    admin.exchange = exchange;
    Open(setup, admin);
  }
  void OpenPlain() { Open(); }

  // Logs in again with an empty list of changes.
  void Restart() {
    Reopen();
    ASSERT_EQ(session()->changed_entry_count(), 0u);
  }

  // Writes to update.txt, not TWMUPDAT, so the text can be read in mid-session without disturbing
  // the file that the end of the log-in makes.
  Lines WrittenText() {
    const std::string path = dir_.File("update.txt");
    EXPECT_EQ(WriteDirectoryUpdateFile(*session(), path), err::kOk);
    return SplitLines(FileBytes("update.txt"));
  }

  void AddOffice() {
    admin().AddLocalUser("Smith, John", "pw", "Sales").AddLocalUser("Gone, Guy", "pw").AddPostOffice("BRANCH");
    admin().AddRemoteUser("Doe, Jim", "jim@x.com").AddRemoteUser("Jones, Ann", "BRANCH");
    admin().AddAlias("Boss", "Smith, John").AddPostOffice("FARAWAY", "BRANCH");
  }

  // A member of the derived class is built after the inherited dir_ and destroyed before it, so
  // the path exists when it is entered and has been left again before dir_ goes.
  ScopedWorkDirectory work_{dir_.path()};
};

TEST_F(UpdateTextTest, EachChangedEntryGivesOneBlockInTheOrderOfTheChanges) {
  OpenRecording();
  AddOffice();
  // The additions themselves are changes. Without a fresh log-in their records would stand in the
  // list ahead of the ones under test.
  Restart();

  ASSERT_EQ(SetText("Smith, John", kDirName, "Smith, Jon"), err::kOk);
  // A plain record takes 4 bytes, so the rename adds 6 more, fewer than the 11 characters of
  // "Smith, John".
  EXPECT_EQ(session()->changed_entries().size(), 10u);  // a rename keeps the old name
  // The second change to an entry adds no block. The block shows the comment set after the rename,
  // so its values are those at the time of writing.
  ASSERT_EQ(SetText("Smith, Jon", kDirComment, "Sales and more"), err::kOk);  // listed once
  // A deleted entry can no longer be looked up when the text is written, yet its block must still
  // carry the name and address.
  ASSERT_EQ(Delete("Doe, Jim"), err::kOk);
  ASSERT_EQ(SetText("BRANCH", kDirComment, "North"), err::kOk);
  // The linked text follows the quoted name in the address line and leaves the comment line empty.
  // The alias was made for "Smith, John" but must show the new name.
  ASSERT_EQ(SetText("Boss", kDirLinkedText, "desk 9"), err::kOk);
  ASSERT_EQ(SetText("Jones, Ann", kDirComment, "hub"), err::kOk);
  ASSERT_EQ(Delete("Gone, Guy"), err::kOk);
  ASSERT_EQ(SetText("FARAWAY", kDirComment, "far"), err::kOk);

  // The renamed entry takes five lines because of its "Chng" line and the other six take four, 29
  // in all. A deletion puts D before the letter of the entry: DR for the remote user, DL for the
  // local one.
  const Lines expected = {
      "Name: Smith, John", "Chng: Smith, Jon",  "Locn: L", "Addr: HEAD OFFICE", "Cmts: Sales and more",
      "Name: Doe, Jim",    "Locn: DR", "Addr: \"HEAD OFFICE\" jim@x.com",        "Cmts: ",
      "Name: BRANCH",      "Locn: P",  "Addr: HEAD OFFICE",                      "Cmts: North",
      "Name: Boss",        "Locn: A",  "Addr: \"Smith, Jon\" desk 9",            "Cmts: ",
      "Name: Jones, Ann",  "Locn: L",  "Addr: BRANCH",                           "Cmts: hub",
      "Name: Gone, Guy",   "Locn: DL", "Addr: HEAD OFFICE",                      "Cmts: ",
      "Name: FARAWAY",     "Locn: P",  "Addr: BRANCH",                           "Cmts: far",
  };
  const Lines written = WrittenText();
  // Must stop the test on a difference, since the loop below indexes written up to the size of
  // expected.
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;

  // The end of the log-in writes the same text to TWMUPDAT; with no board
  // "##Directory Updates" to post it to, the file stays.
  Close();
  // The list was already written once to update.txt, so this also shows that writing the text does
  // not use up the changes.
  EXPECT_EQ(SplitLines(FileBytes("TWMUPDAT")), expected);
}

// Follows the text through the whole path: recorded changes, TWMUPDAT, a message on the board, and
// the file's removal. The board has to exist before the log-in ends.
TEST_F(UpdateTextTest, TheEndOfTheLogInMailsTheTextToDirectoryUpdates) {
  OpenRecording();
  admin().AddLocalUser("Smith, John", "pw", "Sales");
  // There is no board yet, so this log-out leaves a TWMUPDAT behind. The text posted later lacks
  // its block, which shows that the file is written anew and not added to.
  Close();
  ASSERT_EQ(ListBuilder(dir_.path(), "HEAD OFFICE", "Secret").AddBoard("##Directory Updates"), err::kOk);
  Reopen();
  admin().AddRemoteUser("Doe, Jim", "jim@x.com");
  ASSERT_EQ(SetText("Smith, John", kDirName, "Smith, Jon"), err::kOk);
  {
    FaultEnv clock(PosixEnv());
    ScopedEnv use(&clock);
    // The clock is pinned for the log-out alone, because the time goes into the item's title. The
    // inner scope puts the former environment back before clock is destroyed.
    clock.PinClock(LocalTime{.year = 2005, .month = 3, .day = 14, .hour = 0, .minute = 5});  // as the error log writes it
    Close();
  }
  EXPECT_FALSE(Exists("TWMUPDAT")) << "deleted once posted";

  Session* reader = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(reader, "HEAD OFFICE", "Secret"), err::kOk);
  const std::vector<HeldMessage> posted = BoardMessages(reader, "##Directory Updates");
  // Must hold before posted[0] is read below.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].link, 1u);
  EXPECT_EQ(posted[0].subject, "Automatic directory update");
  EXPECT_EQ(posted[0].author, "Administrator");
  EXPECT_EQ(posted[0].references, 1);
  const MessageContent content = ReadMessageContent(reader, posted[0].slot, posted[0].sequence);
  ASSERT_EQ(content.error, err::kOk);
  ASSERT_EQ(content.items.size(), 1u);
  const ReadItem& item = content.items[0];
  // Month, day and year carry no leading zeros, so 2005 becomes 5, while the minute keeps two
  // digits. Hour 0 is written as 12 with AM.
  EXPECT_EQ(item.title, "TWMUPDAT 3/14/5 12:05AM");
  EXPECT_EQ(item.type, 3) << "a file item";
  ASSERT_EQ(item.streams.size(), 1u);
  // Compared as raw bytes, so the line ends count too. Here the addition of Doe, Jim is itself the
  // change, and it comes first because it was made first.
  EXPECT_EQ(item.streams[0].bytes,
            "Name: Doe, Jim\r\nLocn: R\r\nAddr: \"HEAD OFFICE\" jim@x.com\r\nCmts: \r\n"
            "Name: Smith, John\r\nChng: Smith, Jon\r\nLocn: L\r\nAddr: HEAD OFFICE\r\nCmts: Sales\r\n");
  LogoutSession(reader);
  DeleteSession(reader);

  // The next log-in's changes are the next message; a log-in without
  // changes posts nothing.
  Reopen();
  ASSERT_EQ(Delete("Doe, Jim"), err::kOk);
  // Ends the log-in that made the deletion and begins one without changes, which Close then ends.
  // Two log-outs must add one message.
  Reopen();
  Close();
  reader = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(reader, "HEAD OFFICE", "Secret"), err::kOk);
  const std::vector<HeldMessage> both = BoardMessages(reader, "##Directory Updates");
  ASSERT_EQ(both.size(), 2u);
  const MessageContent second = ReadMessageContent(reader, both[1].slot, both[1].sequence);
  ASSERT_EQ(second.items.size(), 1u);
  ASSERT_EQ(second.items[0].streams.size(), 1u);
  EXPECT_EQ(second.items[0].streams[0].bytes,
            "Name: Doe, Jim\r\nLocn: DR\r\nAddr: \"HEAD OFFICE\" jim@x.com\r\nCmts: \r\n");
  LogoutSession(reader);
  DeleteSession(reader);
  EXPECT_FALSE(Exists("TWMUPDAT"));
}

TEST_F(UpdateTextTest, AnUpdateThatCannotBePostedLeavesTheFile) {
  OpenRecording();
  Close();
  ASSERT_EQ(ListBuilder(dir_.path(), "HEAD OFFICE", "Secret").AddBoard("##Directory Updates"), err::kOk);
  Reopen();
  admin().AddLocalUser("Smith, John", "pw");
  {
    // The rest of the disk has 1 GB free and the post office directory 100 bytes. The text takes
    // 55 bytes and still reaches the file, but the post is refused.
    DiskByPathEnv full(CurrentEnv(), 1u << 30);
    full.SetFreeUnder(dir_.path(), 100);
    ScopedEnv on_full_disk(&full);
    Close();
  }
  EXPECT_EQ(SplitLines(FileBytes("TWMUPDAT")),
            (Lines{"Name: Smith, John", "Locn: L", "Addr: HEAD OFFICE", "Cmts: "}));
  Session* reader = CreateSession(dir_.path().c_str());
  ASSERT_EQ(LoginSession(reader, "HEAD OFFICE", "Secret"), err::kOk);
  // The refused post must leave no message behind; the text survives in TWMUPDAT alone.
  EXPECT_TRUE(BoardMessages(reader, "##Directory Updates").empty());
  LogoutSession(reader);
  DeleteSession(reader);
}

TEST_F(UpdateTextTest, OnlyEntriesWhoseSettingAsksForItAreRecorded) {
  OpenRecording(ExchangeDefaults{true, 16, 17});  // post offices left out
  AddOffice();
  Restart();
  // Changed first, but it must give no block: with these settings the change to the post office is
  // not recorded and the one to the remote user is.
  ASSERT_EQ(SetText("BRANCH", kDirComment, "North"), err::kOk);
  ASSERT_EQ(SetText("Doe, Jim", kDirComment, "Sales"), err::kOk);
  EXPECT_EQ(WrittenText(), (Lines{"Name: Doe, Jim", "Locn: R", "Addr: \"HEAD OFFICE\" jim@x.com", "Cmts: Sales"}));
  Close();
}

TEST_F(UpdateTextTest, NothingIsRecordedWithoutTheSettingsOrTheMailFlag) {
  // OpenRecording sets the mail flag, so here it is the exchange settings that keep the new user
  // out of the list.
  OpenRecording(ExchangeDefaults{false, 17, 17});
  admin().AddLocalUser("Smith, John", "pw");
  EXPECT_EQ(session()->changed_entry_count(), 0u);
  // An empty list is reported as a failure, and the log-out below makes no TWMUPDAT.
  EXPECT_EQ(WriteDirectoryUpdateFile(*session(), dir_.File("update.txt")), err::kFailure);
  Close();
  EXPECT_FALSE(Exists("TWMUPDAT"));
}

TEST_F(UpdateTextTest, TheListHoldsSixteenKilobytesOfRecords) {
  OpenRecording();
  AddOffice();
  Restart();
  // 4,095 plain records already there: the 4,096th still fits, the next
  // does not.
  std::vector<std::uint8_t>& buffer = session()->changed_entries();
  for (std::uint32_t i = 0; i < 4095; ++i) {
    std::uint8_t record[4];
    // The ids are made up and name no entry. They fill 4095 * 4 = 16380 bytes, which leaves room
    // for exactly one more plain record.
    StoreLe32(record, 0x70000000u + i);
    buffer.insert(buffer.end(), record, record + 4);
  }
  // The count is kept apart from the bytes, so a test that fills or empties the buffer by hand
  // must set both.
  session()->set_changed_entry_count(4095);
  ASSERT_EQ(SetText("BRANCH", kDirComment, "North"), err::kOk);
  EXPECT_EQ(session()->changed_entry_count(), 4096u);
  EXPECT_EQ(buffer.size(), upkeep::kChangedEntryBuffer);
  // The change itself succeeds although the full list cannot take its record, so the count stays
  // at 4096.
  ASSERT_EQ(SetText("Doe, Jim", kDirComment, "Sales"), err::kOk);
  EXPECT_EQ(session()->changed_entry_count(), 4096u);
  // The records that name no entry are passed over.
  EXPECT_EQ(WrittenText(), (Lines{"Name: BRANCH", "Locn: P", "Addr: HEAD OFFICE", "Cmts: North"}));
  session()->changed_entries().clear();
  session()->set_changed_entry_count(0);
  Close();
}

TEST_F(UpdateTextTest, TheFileIsNotMadeThroughALinkNorTakenFromAnotherUser) {
  OpenRecording();
  admin().AddLocalUser("Smith, John", "pw");
  const std::string victim = dir_.File("victim");
  dir_.WriteFile("victim", "keep me");
  const std::string target = dir_.File("update.txt");

  ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
  EXPECT_EQ(WriteDirectoryUpdateFile(*session(), target), err::kFailure);
  EXPECT_EQ(FileBytes("victim"), "keep me");
  // Removes the link and not the file it points to, which frees the name for the hard link.
  std::filesystem::remove(target);

  // A hard link looks like an ordinary file; its link count of 2 is what sets it apart. It must be
  // refused as well, or victim would be overwritten.
  ASSERT_EQ(link(victim.c_str(), target.c_str()), 0);
  EXPECT_EQ(WriteDirectoryUpdateFile(*session(), target), err::kFailure);
  EXPECT_EQ(FileBytes("victim"), "keep me");
  std::filesystem::remove(target);

  // A file of this user's own from an earlier run is written over.
  dir_.WriteFile("update.txt", std::string(500, 'x'));
  EXPECT_EQ(WriteDirectoryUpdateFile(*session(), target), err::kOk);
  EXPECT_EQ(SplitLines(FileBytes("update.txt")).front(), "Name: Smith, John");

  // Giving a file to another user needs root rights, so other runs skip this part.
  if (geteuid() == 0) {
    // Another user's file (a test run with the rights to make one).
    ASSERT_EQ(chown(target.c_str(), 12345, 12345), 0);
    const std::string before = FileBytes("update.txt");
    EXPECT_EQ(WriteDirectoryUpdateFile(*session(), target), err::kFailure);
    // The refusal must come before the file is emptied, not just before it is written.
    EXPECT_EQ(FileBytes("update.txt"), before);
  }
  // Leaves the log-out nothing to write; the count must go to zero together with the bytes.
  session()->changed_entries().clear();
  session()->set_changed_entry_count(0);
  Close();
}

// The full count is word plus above, and above is used once word has reached 65535. AdjustedCount
// applies the delta to the sum and splits it again.
TEST(DirectoryCounts, ACountAbove65535IsSplitBetweenTheHeaderWordAndTheRecord) {
  struct Case {
    upkeep::SplitCount stored;
    std::int64_t delta;
    std::uint16_t word;
    std::uint32_t above;
  };
  // 65000 + 1000 = 66000 splits into 65535 and 465. 5 - 9 stops at 0 instead of wrapping. 427678 +
  // 5 stops at 427679, the largest part above the word.
  for (const Case& c : {Case{{65535, 10}, 0, 65535, 10}, Case{{65535, 10}, 1, 65535, 11},
                        Case{{65535, 11}, -11, 65535, 0}, Case{{65535, 0}, -1, 65534, 0},
                        Case{{5, 0}, -9, 0, 0}, Case{{65535, 427678}, 5, 65535, 427679},
                        Case{{65000, 0}, 1000, 65535, 465}}) {
    const upkeep::SplitCount next = upkeep::AdjustedCount(c.stored, c.delta);
    EXPECT_EQ(next.word, c.word) << c.stored.word << "+" << c.stored.above << " " << c.delta;
    EXPECT_EQ(next.above, c.above) << c.stored.word << "+" << c.stored.above << " " << c.delta;
  }
}

using CountTest = UpkeepTest;

TEST_F(CountTest, AddingARemoteEntryRaisesTheCountAboveTheHeaderWord) {
  Open();
  PageTable& dirvault = *session()->post_office_table();
  const DBP record = dirvault.ReadLong(header::kMainRecord);
  {
    // Both halves of the count are written inside one update, which is committed as a whole.
    UpdateScope update(dirvault);
    dirvault.WriteWord(header::kRemoteCount, 65535);
    dirvault.WriteLong(record + 82, 10);
    update.Commit();
  }
  EXPECT_EQ(upkeep::RemoteCount(dirvault), 65545);
  admin().AddRemoteUser("Doe, Jim", "x");
  // The word is already full, so the new entry shows in the long at offset 82 of the main record,
  // and the deletion takes it back from there.
  EXPECT_EQ(dirvault.ReadWord(header::kRemoteCount), 65535);
  EXPECT_EQ(dirvault.ReadLong(record + 82), 11u);
  EXPECT_EQ(Delete("Doe, Jim"), err::kOk);
  EXPECT_EQ(dirvault.ReadLong(record + 82), 10u);
}

}  // namespace
}  // namespace po::test
