// PRUNEBOX end to end: the inbox matched against an archive file, matches
// moved to "Trash" or deleted, piped answers, the summary and the ways a
// run fails.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "engine/lists/titled_record.h"
#include "tests/support/pty_terminal.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// Begins with a line end, so the output opens with an empty line.
constexpr const char* kBanner = "\nPRUNEBOX   1.0\n\n";
// Missing from runs that fail, which is how the tests tell a completed run from one that stopped
// or reported an error.
constexpr const char* kClosing = "PRUNEBOX process successful.\n";
constexpr const char* kJan = "Kowalski, Jan";
constexpr const char* kJanPassword = "birch";
// Sets the columns that Row fills: author, date, subject and status.
constexpr const char* kHeader =
    "Author              Date     Subject                                Status    \n";

// Packs the day into the lowest byte, the month above it and the year above that: Date(1, 3, 7) is
// 0x070301, shown as 03/01/07.
constexpr std::uint32_t Date(int day, int month, int year_byte) {
  return static_cast<std::uint32_t>(day | month << 8 | year_byte << 16);
}

// A message from Chidi Okafor to Jan on `day` March 2007 at 10:`minute`.
SampleMessage ToJan(const std::string& subject, int day, int minute = 0) {
  SampleMessage message{"Okafor, Chidi", {}, -1};
  message.message.subject = subject;
  // The text holds the subject, so messages with different subjects also differ in content.
  message.message.items = {{1, "Note", "About " + subject + "\r\n"}};
  message.message.recipients = {{kJan, 8}};
  message.message.date = Date(day, 3, 7);
  // Minutes go into the second byte and the hour, 10, into the third: minute 5 gives 0x0A0500. The
  // lowest byte stays zero.
  message.message.time = static_cast<std::uint32_t>(minute << 8 | 10 << 16);
  return message;
}

// The row of an archive message by Chidi Okafor.
std::string Row(const std::string& subject, int day, const std::string& status) {
  // Padded to the column's 39 characters; a longer subject would be cut there. The status is
  // passed with its own padding, as "Deleted   " fills ten places and "Not Deleted" takes eleven.
  std::string subject_column = subject;
  subject_column.resize(39, ' ');
  // The author appears with the first name in front, though the message stores "Okafor, Chidi". A
  // day below 10 gets a leading zero.
  return "Chidi Okafor        03/" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "/07 " +
         subject_column + status + "\n";
}

// The first two counts are of archive messages, with and without a partner in the inbox; the third
// is of those actually removed, so it can be lower than the second.
std::string Summary(int not_matched, int matched, int deleted, bool warning = false) {
  // Stands before the warning and the first count; the other two counts start at the margin.
  const std::string indent(34, ' ');
  return (warning ? indent + "WARNING: Your inbox might be corrupted.\n" : "") + indent +
         "Number of messages not matched  : " + std::to_string(not_matched) +
         "\n"
         "Number of messages matched      : " +
         std::to_string(matched) +
         "\n"
         "Number of messages deleted      : " +
         std::to_string(deleted) + "\n";
}

// Each test fills Jan's inbox, copies some of it into an archive file through the engine, runs the
// tool on that file and then reads the mailbox back. The helpers log in and out around their own
// work, so no session of the test is open while the tool runs.
class PruneBoxTest : public ToolTest {
 protected:
  // Builds Jan's inbox of `messages` (posted in order, the last newest).
  void BuildInbox(const std::vector<SampleMessage>& messages) {
    // Starts from the demonstration directory and replaces its messages, so the inbox holds just
    // what the test posted.
    SamplePostOfficeSetup plan = DemoDirectory();
    plan.messages = messages;
    ASSERT_TRUE(Build(plan)) << missing_;
  }

  // Runs `work` logged in as Jan, in this process.
  template <typename Work>
  void AsJan(Work work) const {
    // Order matters: log in, open the inbox, open its messages, do the work, close both, log out,
    // delete the session.
    Session* session = CreateSession(office_.c_str());
    ASSERT_EQ(LoginSession(session, kJan, kJanPassword), err::kOk);
    {
      // The inner block closes these objects before the log-out, since they belong to the session.
      OwnedObject inbox(OpenObject(session, nullptr, object_type::kInbox));
      OwnedObject messages(OpenObject(session, inbox.get(), object_type::kMessages));
      ASSERT_NE(messages, nullptr);
      // A failed ASSERT inside work returns from work alone, so the log-out below still runs.
      work(session, messages.get());
    }
    LogoutSession(session);
    DeleteSession(session);
  }

  // Archives the inbox messages of these subjects, in inbox order.
  void ArchiveOf(const std::vector<std::string>& subjects) const {
    AsJan([&](Session* session, EngineObject* messages) {
      // Opening an archive through the engine makes the file when there is none. The tool must not
      // do that, which a later test checks.
      OwnedObject archive(OpenObject(session, nullptr, object_type::kArchive, archive_.c_str()));
      ASSERT_NE(archive, nullptr);
      for (const std::string& wanted : subjects) {
        // Besides returning an id, or 0 when nothing is found, the search leaves messages standing
        // on the entry that the next call copies.
        ASSERT_NE(FindEntry(messages, MakeAttribute(kAttrText, 32), wanted.c_str(), find_mode::kExact), 0u) << wanted;
        ASSERT_EQ(AddFromObject(archive.get(), messages, 0, nullptr), err::kOk);
      }
    });
  }

  void DeleteFromInbox(const std::string& subject) const {
    AsJan([&](Session*, EngineObject* messages) {
      // The deletion takes no id: it removes the entry the search stopped at, so the search must
      // succeed first.
      ASSERT_NE(FindEntry(messages, MakeAttribute(kAttrText, 32), subject.c_str(), find_mode::kExact), 0u);
      ASSERT_EQ(DeleteEntry(messages), err::kOk);
    });
  }

  // Call it before the tool runs when matches are to be moved; without this folder they are
  // deleted outright.
  void AddTrash() const {
    AsJan([](Session* session, EngineObject*) {
      OwnedObject folders(OpenObject(session, nullptr, object_type::kFolders));
      ASSERT_EQ(AddNamedEntry(folders.get(), "Trash"), err::kOk);
    });
  }

  // The subjects of Jan's inbox, or of the folder "Trash", oldest first.
  std::vector<std::string> Subjects(bool trash = false) const {
    std::vector<std::string> subjects;
    AsJan([&](Session* session, EngineObject* inbox_messages) {
      // Declared outside the branch so that the folder's objects live until the loop below has
      // read them. With trash false they stay empty.
      OwnedObject folders;
      OwnedObject trash_messages;
      EngineObject* messages = inbox_messages;
      if (trash) {
        folders.reset(OpenObject(session, nullptr, object_type::kFolders));
        // Places folders on "Trash", which decides whose messages the next line opens. Without
        // such a folder the test fails here and the list comes back empty.
        ASSERT_NE(FindEntry(folders.get(), MakeAttribute(kAttrText, 3), "Trash", find_mode::kExact), 0u);
        trash_messages.reset(OpenObject(session, folders.get(), object_type::kMessages));
        messages = trash_messages.get();
      }
      // An id of 0 ends the walk, so an empty folder gives an empty list.
      for (std::uint32_t id = FirstEntry(messages); id != 0; id = NextEntry(messages)) {
        // Zeroed for each message, so no characters of the subject before it remain.
        char subject[64] = {};
        GetAttribute(messages, MakeAttribute(kAttrText, 32), subject, sizeof subject);
        subjects.emplace_back(subject);
      }
    });
    return subjects;
  }

  // Rewrites the sequence number the newest link of Jan's inbox holds as
  // `change` turns it.
  template <typename Change>
  void RewriteNewestLinkSequence(Change change) const {
    Session* session = CreateSession(office_.c_str());
    ASSERT_EQ(LoginSession(session, kJan, kJanPassword), err::kOk);
    // Writes to the mailbox file directly, below the entry calls, to make a state that those calls
    // would not produce.
    UserPT& mailbox = *session->user_file();
    mailbox.BeginUpdate();
    // Follows the file's pointers: the header leads to the inbox record, that record to its first
    // link, and the first four bytes there to the link that is changed.
    const DBP first = mailbox.ReadLong(mailbox.ReadLong(header::kInbox) + titled_field::kMessages);
    const DBP second = mailbox.ReadLong(first);
    // The sequence number lies ten bytes into the link. The callback gets the old value, so a test
    // can shift it or replace it.
    mailbox.WriteLong(second + 10, change(mailbox.ReadLong(second + 10)));
    mailbox.EndUpdate();
    LogoutSession(session);
    DeleteSession(session);
  }

  // Logs in as Jan with options, so the words in extra are not taken for a name or password.
  // Without input, a prompt meets the end of the input at once.
  ToolOutput Prune(const std::vector<std::string>& extra, const std::string& input = "") const {
    std::vector<std::string> args = {std::string("/N") + kJan, std::string("/P") + kJanPassword, DirectoryOption()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run("prunebox", args, input);
  }

  // Printed once the archive has been opened; a run that cannot open it shows the banner alone.
  std::string Opening() const { return std::string(kBanner) + "Matching messages from archive \"" + kArchiveWord + "\"\n"; }

  // The archive as the tool is given it (drive X is the test's directory)
  // and as this process reaches it.
  static constexpr const char* kArchiveWord = "X:\\jan.twa";
  // Built from temp_, which belongs to the base class and therefore exists before this member is
  // set.
  std::string archive_ = temp_.File("jan.twa");
};

using Names = std::vector<std::string>;

// Two of three inbox messages are archived, so both are moved and "Minutes" stays.
TEST_F(PruneBoxTest, AutoMovesEachArchivedMessageToTrash) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2), ToJan("Party", 3)});
  ArchiveOf({"Budget", "Party"});
  AddTrash();
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") + Row("Party", 3, "Deleted   ") +
                       Summary(0, 2, 2) + kClosing,
                   "", 0);
  EXPECT_EQ(Subjects(), Names{"Minutes"});
  // Moved, not deleted: both arrive in the folder in their old order.
  EXPECT_EQ(Subjects(true), (Names{"Budget", "Party"}));
  // Again: nothing is left to match.
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + kHeader + Row("Budget", 1, "No Match  ") + Row("Party", 3, "No Match  ") +
                       Summary(2, 0, 0) + kClosing,
                   "", 0);
}

// "Budget" is the last inbox message when the tool starts. Its deletion empties the inbox, so the
// row for "Minutes" gets no status and the run ends well, but without a summary.
TEST_F(PruneBoxTest, WithoutTrashMatchesAreDeletedUntilTheInboxIsEmpty) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2)});
  ArchiveOf({"Budget", "Minutes"});
  // Has to come after ArchiveOf, which copies the message from the inbox.
  DeleteFromInbox("Minutes");
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") +
                       "Chidi Okafor        03/02/07 Minutes                                \n"
                       "The inbox is empty\n" +
                       kClosing,
                   "", 0);
  EXPECT_EQ(Subjects(), Names{});
}

TEST_F(PruneBoxTest, OnlyTheNewestOfTwoEqualMessagesGoesAndCaseMatters) {
  // Three messages differ at most in the case of one letter and share day and minute, so only the
  // exact subject and the order can tell them apart.
  BuildInbox({ToJan("Budget", 1, 5), ToJan("budget", 1, 5), ToJan("Budget", 1, 5), ToJan("Memo", 4)});
  ArchiveOf({"Budget"});
  AddTrash();
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") + Summary(0, 1, 1) + kClosing, "", 0);
  // The order shows which one went: had the oldest been taken, "budget" would stand first.
  EXPECT_EQ(Subjects(), (Names{"Budget", "budget", "Memo"}));

  // The older "Budget" archived and gone from the inbox: "budget" is no
  // match for it (the engine's own search ignores the letter case).
  std::filesystem::remove(archive_);
  // Opens a new archive, since the file with the first copy was just removed.
  ArchiveOf({"Budget"});
  DeleteFromInbox("Budget");
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + kHeader + Row("Budget", 1, "No Match  ") + Summary(1, 0, 0) + kClosing, "", 0);
  // "budget" is still there although day, time and author all agree with the archived message.
  EXPECT_EQ(Subjects(), (Names{"budget", "Memo"}));
}

// "y" and "Yes" agree, "no" refuses. Each answer is one input line, and the prompts go to standard
// error while the rows stay on standard output.
TEST_F(PruneBoxTest, PromptModeReadsOneAnswerALineAndEscapeEndsTheRun) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2), ToJan("Party", 3)});
  ArchiveOf({"Budget", "Minutes", "Party"});
  const std::string asked = "Message matched: Delete? \n";
  // Three matched and two deleted: a refused match still counts as matched.
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord}, "y\nno\nYes\n"),
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") + Row("Minutes", 2, "Not Deleted") +
                       Row("Party", 3, "Deleted   ") + Summary(0, 3, 2) + kClosing,
                   asked + asked + asked, 0);
  // This remaining message is what the second run asks about; "Budget" is gone by then and passes
  // without a question.
  EXPECT_EQ(Subjects(), Names{"Minutes"});
  // The end of the input is Escape: the run ends there, with 1.
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord}, ""),
                   Opening() + kHeader + Row("Budget", 1, "No Match  ") +
                       "Chidi Okafor        03/02/07 Minutes                                \n",
                   asked, 1);
  EXPECT_EQ(Subjects(), Names{"Minutes"});
}

TEST_F(PruneBoxTest, TheArchiveIsTheLastWordOrAskedForWhenTheWordsLeftNoneForIt) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2)});
  ArchiveOf({"Budget", "Minutes"});
  const std::string asked = "Message matched: Delete? \n";
  // The second answer is an empty line, which counts as a refusal.
  PO_EXPECT_OUTPUT(Run("prunebox", {"Kowalski,", "Jan", kJanPassword, kDriveDirectory, kArchiveWord}, "y\n\n"),
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") + Row("Minutes", 2, "Not Deleted") +
                       Summary(0, 2, 1) + kClosing,
                   asked + asked, 0);
  // Name, password and directory as words: the last word was first taken
  // for the archive, then given back to the directory.
  PO_EXPECT_OUTPUT(Run("prunebox", {"Kowalski,", "Jan", kJanPassword, kDriveDirectory}, std::string(kArchiveWord) + "\ny\n"),
                   Opening() + kHeader + Row("Budget", 1, "No Match  ") + Row("Minutes", 2, "Deleted   ") +
                       Summary(1, 1, 1) + kClosing,
                   "archive name: \n" + asked, 0);
  // The first run removed "Budget" and the second "Minutes", so the last run below meets an empty
  // inbox but stops at its prompt before that matters.
  EXPECT_EQ(Subjects(), Names{});
  // Escape at the archive prompt.
  PO_EXPECT_OUTPUT(Run("prunebox", {"Kowalski,", "Jan", kJanPassword, kDriveDirectory}, ""), kBanner,
                   "archive name: \n", 1);
}

// Three ways to fail: no such file, no name at all, and a file with other content. Each prints the
// name as it was given.
TEST_F(PruneBoxTest, AnArchiveThatCannotBeOpenedEndsTheRunWithOneAndIsNeverMade) {
  BuildInbox({ToJan("Budget", 1)});
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}), kBanner,
                   std::string("Error opening archive \"") + kArchiveWord + "\"\n", 1);
  // The failed run must not leave an empty file behind, because an empty file opens as an archive
  // without messages.
  EXPECT_FALSE(std::filesystem::exists(archive_));
  // Options only: no name, no prompt.
  PO_EXPECT_OUTPUT(Prune({"/AUTO"}), kBanner, "Error opening archive \"\"\n", 1);
  // A file that is no archive.
  std::ofstream(archive_) << "not an archive of messages at all, only words";
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}), kBanner,
                   std::string("Error opening archive \"") + kArchiveWord + "\"\n", 1);
  // None of the failed runs touched the inbox.
  EXPECT_EQ(Subjects(), Names{"Budget"});
}

TEST_F(PruneBoxTest, AnEmptyArchiveAndAnInboxMessageThatCannotBeRead) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2)});
  // Leaves a file of zero length. Unlike the file of plain words in the test above, it is
  // accepted, and the run ends with 0.
  std::ofstream(archive_).close();
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + "There were no messages found in the archive\n" + kClosing, "", 0);
  std::filesystem::remove(archive_);
  // Archived while the inbox is still whole; the damage follows after.
  ArchiveOf({"Budget"});
  // The newest link's sequence number names no stored record.
  ASSERT_NO_FATAL_FAILURE(RewriteNewestLinkSequence([](std::uint32_t sequence) { return sequence + 1000; }));
  // The unreadable message brings the warning line but does not stop the search: "Budget" behind
  // it is still matched and deleted.
  PO_EXPECT_OUTPUT(Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"}),
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") + Summary(0, 1, 1, true) + kClosing, "", 0);
}

TEST_F(PruneBoxTest, AFailedMoveIsReportedAndTheRunEndsWithOne) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2)});
  ArchiveOf({"Budget", "Minutes"});
  // Needed here, because it is the move to this folder that the changed link makes fail.
  AddTrash();
  // The newest link names its record without a sequence number: the record
  // reads, but the move refuses the link.
  ASSERT_NO_FATAL_FAILURE(RewriteNewestLinkSequence([](std::uint32_t) { return 0u; }));
  // "Budget" is moved, then "Minutes" matches but its move fails: two matched, one deleted. The
  // summary is still printed, the closing line is not.
  const ToolOutput output = Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"});
  // The status word stands all the same, the failure below its row; the
  // count says what was done.
  PO_EXPECT_OUTPUT(output,
                   Opening() + kHeader + Row("Budget", 1, "Deleted   ") + Row("Minutes", 2, "Deleted   ") +
                       "can't read message\n" + Summary(0, 2, 1),
                   "Error moving the message\n", 1);
  // The message whose move failed did not arrive.
  EXPECT_EQ(Subjects(true), Names{"Budget"});
}

TEST_F(PruneBoxTest, AFailedDeleteEndsWithOneAfterItsLines) {
  BuildInbox({ToJan("Budget", 1)});
  ArchiveOf({"Budget"});
  // The mailbox file cannot be written: the delete fails.
  const std::string mailbox = office_ + "/usr00006";
  ASSERT_TRUE(std::filesystem::exists(mailbox));
  ::chmod(mailbox.c_str(), 0400);
  // Permission bits do not bind every user, root for one; the delete would then succeed and the
  // test would prove nothing.
  if (::access(mailbox.c_str(), W_OK) == 0) GTEST_SKIP() << "a file without write permission stays writable here";
  const ToolOutput output = Prune({std::string("/ARCHIVE/") + kArchiveWord, "/AUTO"});
  EXPECT_EQ(output.exit_code, 1);
  // How far the rows got is left open; what counts is that the run does not claim success.
  EXPECT_EQ(output.out.find(kClosing), std::string::npos);
  EXPECT_EQ(output.err.rfind("Error deleting the message\n", 0), 0u) << output.err;
}

// The prompt mode on a terminal: each row rewritten in place.
TEST_F(PruneBoxTest, PromptModeOnATerminalRewritesEachRowInPlace) {
  BuildInbox({ToJan("Budget", 1), ToJan("Minutes", 2)});
  ArchiveOf({"Budget", "Minutes"});
  // No "/AUTO", so the tool asks before each deletion.
  ToolCall call = Call("prunebox", {std::string("/N") + kJan, std::string("/P") + kJanPassword, DirectoryOption(),
                                    std::string("/ARCHIVE/") + kArchiveWord});
  PtyTerminal terminal(ToolOnTerminal(call));
  // Reads the screen afresh at each call, for the checks as well as for the messages of failed
  // ones.
  auto screen = [&terminal] { return ScreenText(terminal); };
  // Waiting for the prompt makes sure the row above it is complete before it is compared.
  ASSERT_TRUE(terminal.WaitForText("Message matched: Delete? ")) << screen();
  EXPECT_NE(screen().find("Chidi Okafor        03/01/07 Budget                                 Matched"),
            std::string::npos)
      << screen();
  // A carriage return is what the Enter key sends on a terminal.
  terminal.Send("y\r");
  // Waits for both texts: the "Budget" row has lost its "Matched" by then, so the word belongs to
  // "Minutes" and the second question is open.
  ASSERT_TRUE(terminal.WaitUntil([&] { return screen().find("03/02/07 Minutes") != std::string::npos &&
                                              screen().find("Matched") != std::string::npos; }))
      << screen();
  terminal.Send("n\r");
  ASSERT_TRUE(terminal.WaitForText("PRUNEBOX process successful.")) << screen();
  // A refused match is no failure, so the exit code is 0.
  EXPECT_EQ(terminal.Finish(), 0);
  // Taken after the tool has ended, so the screen no longer changes between the checks.
  const std::string shown = screen();
  EXPECT_NE(shown.find("Chidi Okafor        03/01/07 Budget                                 Deleted"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Chidi Okafor        03/02/07 Minutes                                Not Deleted"),
            std::string::npos)
      << shown;
  // The texts that stood until the row was written are gone.
  EXPECT_EQ(shown.find("reading message from archive"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("searching"), std::string::npos) << shown;
  // One deletion for the one "y"; the refused message does not count.
  EXPECT_NE(shown.find("Number of messages deleted      : 1"), std::string::npos) << shown;
}

}  // namespace
}  // namespace po::test
