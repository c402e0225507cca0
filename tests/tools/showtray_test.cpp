// SHOWTRAY end to end: the logged-in user's inbox, its counts on standard
// error, each message on standard output.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/files/db_header.h"
#include "engine/files/user_pt.h"
#include "engine/flat/flat_api.h"
#include "engine/lists/titled_record.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// Runs showtray on inboxes prepared for each test and checks the listing, the counts and the exit
// status. ToJan makes the messages of a plan, PO_BUILD_OR_SKIP builds the post office from it, and
// List logs in and runs the tool. Tests of damaged mailboxes call EditMailbox between the build
// and the run, because it changes a file that must already exist. Block writes the expected text
// for a message from ToJan, so its fixed author, date and time must stay in step with that
// function.
constexpr const char* kClosing = "SHOWTRAY process successful.\n";

// The day is in the low byte, the month in the next and the year above them: Date(5, 3, 7) is
// 0x070305, which the tool shows as 03/05/07, month first. Nothing is range checked, so a value
// over 255 would spill into its neighbour.
constexpr std::uint32_t Date(int day, int month, int year_byte) {
  return static_cast<std::uint32_t>(day | month << 8 | year_byte << 16);
}
// Seconds are lowest and hours highest: Time(14, 7, 9) is 0x0E0709, shown as 14:07:09.
constexpr std::uint32_t Time(int hour, int minute, int second) {
  return static_cast<std::uint32_t>(second | minute << 8 | hour << 16);
}

// A message to Kowalski, Jan, dated 5 March 2007, 14:07:09.
SampleMessage ToJan(const std::string& subject, std::vector<MessageItem> items, int priority = 0) {
  SampleMessage message{"Okafor, Chidi", {}, -1};
  message.message.subject = subject;
  message.message.items = std::move(items);
  message.message.recipients = {{"Kowalski, Jan", 8}};
  message.message.priority = priority;
  message.message.date = Date(5, 3, 7);
  message.message.time = Time(14, 7, 9);
  return message;
}

// The items text must end its own lines; the line end added after it makes the blank line that
// closes each message. The author appears first name first, although ToJan gives it as "Okafor,
// Chidi".
std::string Block(const std::string& subject, const std::string& priority, const std::string& items) {
  return "message subject : " + subject +
         "\n"
         "message author  : Chidi Okafor\n"
         "priority        : " +
         priority +
         "\n"
         "date            : 03/05/07\n"
         "time            : 14:07:09\n" +
         items + "\n";
}

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty string, so
// a caller has to rule that out before comparing two results.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShowTrayTest : public ToolTest {
 protected:
  ToolOutput List(const std::string& name, const std::string& password, bool brief = false) const {
    std::vector<std::string> args = {"/N" + name, "/P" + password, DirectoryOption()};
    if (brief) args.push_back("/BRIEF");
    return Run("showtray", args);
  }

  // Changes the mailbox file of `name` through the engine, in one update.
  void EditMailbox(const std::string& name, const std::string& password,
                   const std::function<void(UserPT&, DBP inbox)>& edit) const {
    Session* session = CreateSession(office_.c_str());
    // ASSERT_EQ returns from the function it stands in, which is why EditMailbox returns void and
    // hands its results to no one.
    ASSERT_EQ(LoginSession(session, name.c_str(), password.c_str()), err::kOk);
    UserPT& mailbox = *session->user_file();
    mailbox.BeginUpdate();
    // The inbox position is read before edit runs, so the callback gets the old value even when it
    // overwrites that header field itself.
    edit(mailbox, mailbox.ReadLong(header::kInbox));
    mailbox.EndUpdate();
    // The update is ended and the session logged out before the tool starts and opens the same
    // post office.
    LogoutSession(session);
    DeleteSession(session);
  }
};

TEST_F(ShowTrayTest, TheSamplePostOffice) {
  PO_BUILD_OR_SKIP();
  PO_EXPECT_OUTPUT(List("Garcia, Elena", "maple"),
                   std::string(kShowTrayBanner) +
                       "message subject : Quarterly figures\n"
                       "message author  : Mary Ann Smith\n"
                       "priority        : high\n"
                       "date            : 03/05/07\n"
                       "time            : 09:30:00\n"
                       "text item       : Summary\n"
                       "file item       : Q1.XLS\n"
                       "\n"
                       "message subject : Stock count on Friday\n"
                       "message author  : Robert Brown\n"
                       "priority        : low\n"
                       "date            : 03/08/07\n"
                       "time            : 16:05:42\n"
                       "text item       : Note\n"
                       "\n"
                       "message subject : Osaka visit\n"
                       "message author  : Hiroshi Nakamura\n"
                       "priority        : normal\n"
                       "date            : 03/12/07\n"
                       "time            : 08:00:05\n"
                       "text item       : Plan\n"
                       "text item       : Hotels\n"
                       "file item       : MAP.PCX\n"
                       "\n" +
                       kClosing,
                   "3 messages   2 new   1 read\n\n", 0);
  // One message: no plural s. An empty inbox: "no messages".
  const ToolOutput one = List("Brown, Robert", "oak");
  // Only the counts and the exit status matter here; the listing format is covered by the
  // comparison above.
  EXPECT_EQ(one.err, "1 message   1 new   0 read\n\n");
  EXPECT_EQ(one.exit_code, 0);
  // Zero takes the singular too: "0 message" on standard error, beside "no messages" on standard
  // output.
  PO_EXPECT_OUTPUT(List("Kowalski, Jan", "birch"), std::string(kShowTrayBanner) + "no messages\n" + kClosing,
                   "0 message   0 new   0 read\n\n", 0);
}

TEST_F(ShowTrayTest, EveryItemLabelAndTheUnknownType) {
  SamplePostOfficeSetup plan = DemoDirectory();
  // Types 1 to 4 each have a label. Type 5 has none, so its number is printed and its name "Order
  // form" does not appear. The second message has no items and must say so. Priority 3 shows as
  // high, and the default 0 as normal.
  plan.messages = {ToJan("All kinds",
                         {{1, "Letter", "Dear Jan,\r\n"},
                          {2, "Logo", "image"},
                          {3, "REPORT.DOC", "file"},
                          {4, "Signed form", "fax"},
                          {5, "Order form", "form"}},
                         3),
                   ToJan("Nothing attached", {})};
  PO_BUILD_OR_SKIP(plan);
  PO_EXPECT_OUTPUT(List("Kowalski, Jan", "birch"),
                   std::string(kShowTrayBanner) +
                       Block("All kinds", "high",
                             "text item       : Letter\n"
                             "image item      : Logo\n"
                             "file item       : REPORT.DOC\n"
                             "fax item        : Signed form\n"
                             "unknown item type : 5\n") +
                       Block("Nothing attached", "normal", "no items\n") + kClosing,
                   "2 messages   2 new   0 read\n\n", 0);
}

TEST_F(ShowTrayTest, BriefListsOneSubjectALine) {
  SamplePostOfficeSetup plan = DemoDirectory();
  plan.messages = {ToJan("First", {{1, "A", "a\r\n"}}), ToJan("", {}), ToJan("Third", {}, 1)};
  plan.read_marks = {{2, "Kowalski, Jan", ""}};
  PO_BUILD_OR_SKIP(plan);
  // The empty subject still takes up a line, so three messages give three lines, the middle one
  // blank. The single read mark moves one message from new to read in the counts.
  PO_EXPECT_OUTPUT(List("Kowalski, Jan", "birch", true), std::string(kShowTrayBanner) + "First\n\nThird\n" + kClosing,
                   "3 messages   2 new   1 read\n\n", 0);
}

TEST_F(ShowTrayTest, AnInboxThatCannotBeOpenedEndsTheProgram) {
  SamplePostOfficeSetup plan = DemoDirectory();
  plan.messages = {ToJan("Lost", {})};
  PO_BUILD_OR_SKIP(plan);
  // The mailbox file names no inbox record.
  EditMailbox("Kowalski, Jan", "birch", [](UserPT& mailbox, DBP) { mailbox.WriteLong(header::kInbox, 0); });
  // This failure ends the run early: neither the counts nor the closing line appears, and the exit
  // status is 1.
  PO_EXPECT_OUTPUT(List("Kowalski, Jan", "birch"), kShowTrayBanner, "error opening inbox\naborting program\n", 1);
}

TEST_F(ShowTrayTest, AMessageWhoseRecordIsGoneIsReportedAndSkipped) {
  SamplePostOfficeSetup plan = DemoDirectory();
  plan.messages = {ToJan("Gone", {}), ToJan("Kept", {})};
  PO_BUILD_OR_SKIP(plan);
  // The first link's sequence number names no stored record.
  EditMailbox("Kowalski, Jan", "birch", [](UserPT& mailbox, DBP inbox) {
    const DBP first = mailbox.ReadLong(inbox + titled_field::kMessages);
    // Only the sequence number changes, not the link to the next message, so the walk can still
    // reach "Kept". Adding 1000 takes the number well past those of the two stored messages.
    mailbox.WriteLong(first + 10, mailbox.ReadLong(first + 10) + 1000);
  });
  const std::string mailbox_file = office_ + "/usr00006";
  // The bytes are taken after EditMailbox, so the comparison at the end shows only what the tool
  // itself changed.
  const std::string before = FileBytes(mailbox_file);
  ASSERT_FALSE(before.empty());
  const ToolOutput output = List("Kowalski, Jan", "birch");
  // The subject gave none: the flat call's -40, whose text follows the
  // error line.
  EXPECT_EQ(output.out, std::string(kShowTrayBanner) +
                            "unknown selector\n" +
                            Block("Kept", "normal", "no items\n") + kClosing);
  // The counts still include the lost message, and the run goes on to exit with 0.
  EXPECT_EQ(output.err, "2 messages   2 new   0 read\n\nMail engine error getting message subject\n");
  EXPECT_EQ(output.exit_code, 0);
  // The listing reads only.
  EXPECT_EQ(FileBytes(mailbox_file), before);
}

TEST_F(ShowTrayTest, AChainThatLoopsEndsWithAnEngineErrorNotAHang) {
  SamplePostOfficeSetup plan = DemoDirectory();
  plan.messages = {ToJan("One", {}), ToJan("Two", {})};
  PO_BUILD_OR_SKIP(plan);
  EditMailbox("Kowalski, Jan", "birch", [](UserPT& mailbox, DBP inbox) {
    const DBP first = mailbox.ReadLong(inbox + titled_field::kMessages);
    const DBP second = mailbox.ReadLong(first);
    // A link begins with the position of its successor, so the walk would now go One, Two, One,
    // Two without end.
    mailbox.WriteLong(second, first);  // the last link leads back to the first
  });
  const ToolOutput output = List("Kowalski, Jan", "birch");
  // The counts come out before the walk fails, so they precede the fatal error on the same stream.
  EXPECT_EQ(output.err, "2 messages   2 new   0 read\n\nfatal error: DBP out of range\n");
  // An exit status keeps only the low eight bits, so -27 arrives as 229.
  EXPECT_EQ(output.exit_code, 256 - 27);
}

TEST_F(ShowTrayTest, TheUsageTextNamesBrief) {
  // The usage text needs neither a login nor a post office, so nothing is built first.
  PO_EXPECT_OUTPUT(Run("showtray", {"/?"}),
                   kShowTrayBanner + Usage("SHOWTRAY",
                                          "  /BRIEF             -  Displays only the message subject.\n", true),
                   "", 0);
}

TEST_F(ShowTrayTest, OutputThatCannotBeWrittenIsNotASuccess) {
  PO_BUILD_OR_SKIP();
  // Call only describes the run, which leaves room to redirect its output before RunToolProcess
  // starts it.
  ToolCall call = Call("showtray", {"/NGarcia, Elena", "/Pmaple", DirectoryOption()});
  call.output_to = OutputTo::kFullDisk;
  const ToolOutput output = RunToolProcess(call);
  // Login and inbox are sound here, so the failed writes alone must turn the status from 0 to 1.
  EXPECT_EQ(output.exit_code, 1);
  // The message is searched for rather than compared whole, since standard error is also where the
  // counts go.
  EXPECT_NE(output.err.find("error writing standard output"), std::string::npos) << output.err;
}

}  // namespace
}  // namespace po::test
