// The built shelver on post offices made through the mail engine, with
// piped input: the post office opening and the log-in as a user meets
// them (standard output, an empty standard error, the exit code), and what
// the mail engine then reads of what SHELVER wrote.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <vector>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/base/date_time.h"
#include "engine/base/attribute_code.h"
#include "engine/base/engine_error.h"
#include "engine/flat/flat_api.h"
#include "tests/archiver/shelver_post_office.h"
#include "tests/support/directory_audit.h"
#include "tests/support/list_builder.h"
#include "tests/support/page_image.h"

namespace po::archiver {
namespace {

// ExpectRun puts this in front of the expected text, so the cases list only what follows the
// banner.
const std::string kBanner = "\nSHELVER  1.0\n\n";
// Logged in, the job asks for the folder title; the end of the input is
// Escape there.
const std::string kJob = "folder title: \n";
// Escape at the name or password prompt ends with 2 as well, so the exit code alone does not show
// that the log-in succeeded. The "folder title" line in the expected output does.
constexpr int kJobExit = 2;
const std::string kDirectoryPrompt = "Post office directory: \n";
const std::string kNamePrompt = "Name: \n";
const std::string kPasswordPrompt = "Password: \n";
const std::string kWrong = "password is incorrect\n";
const std::string kNewPrompt = "Enter new Tarnwick password: \n";
const std::string kExpired = "Your password has expired.\n";
const std::string kAgainPrompt = "Enter new Tarnwick password for verification: \n";
const std::string kTooShort = "The new password must have at least 9 characters.\n";
const std::vector<std::string> kJaneWords = {"Jane", "Smith"};

// The arguments come in another order than the fields: the flags stand last here and first in
// PolicyValues. The minimum length is given less one, so Policy(8, 0, 0, 2) asks for 9 characters,
// as kTooShort says, and Policy(-1, 0, 0) admits an empty password.
test::PolicyValues Policy(std::int16_t min_less_one, std::uint16_t lifetime, std::uint16_t allowed,
                        std::uint16_t flags = 0) {
  return test::PolicyValues{flags, min_less_one, lifetime, allowed};
}

// Takes the words by value, so kJaneWords stays as it is for the next case and calls can be
// nested.
std::vector<std::string> With(std::vector<std::string> words, const std::string& more) {
  words.push_back(more);
  return words;
}

// Uses EXPECT rather than ASSERT, so all three parts of a run are reported and the loop over the
// cases goes on after a failure. The text in what tells the cases apart.
void ExpectRun(const test::ToolOutput& output, const std::string& out, int exit_code, const std::string& what) {
  EXPECT_EQ(output.out, kBanner + out) << what;
  EXPECT_EQ(output.err, "") << what;
  EXPECT_EQ(output.exit_code, exit_code) << what;
}

// One run of shelver with the state it starts from and the output it must give. An empty policy or
// jane leaves the post office as its constructor made it.
struct LoginCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  std::optional<test::PolicyValues> policy;
  std::optional<UserRecordState> jane;  // Jane's user record before the run
  std::string out;
  int exit_code;
  // Checked after the run.
  std::function<void(ShelverPostOffice&)> after;
};

// The parameter is the cipher kind of the root key under which the post office is made.
class ShelverLoginTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ShelverLoginTest, LogInCases) {
  // As Jane's change date this makes her password count as expired even where the policy sets no
  // lifetime.
  const std::uint32_t forced = 0xFFFFFFFF;
  // Gives the directory alone, so that the name and the password have to come from the input.
  const std::vector<std::string> on_p = {"/DP:\\"};
  // The input is used up line by line, and its end is Escape at whichever prompt is then open.
  // Some cases leave a right answer unread to prove that the run stopped before it:
  // "a\nb\nc\nwinter42\n" ends with 1 after the third wrong password. The two long passwords mark
  // the limit from both sides: 64 characters are refused as too long, 63 are tried and found
  // wrong.
  const LoginCase cases[] = {
      {"three plain words, the first two a name", {"Elena", "Garcia", "maple", "P:\\"}, "", {}, {}, kJob, kJobExit, {}},
      {"two plain words that form a name", {"Elena", "Garcia", "P:\\"}, "maple\n", {}, {}, kPasswordPrompt + kJob, kJobExit,
       {}},
      {"the name typed last, comma, first", on_p, "Smith, Jane\nwinter42\n", {}, {},
       kNamePrompt + kPasswordPrompt + kJob, kJobExit, {}},
      {"a name through an alias", {"Ellie", "maple", "P:\\"}, "", {}, {}, kJob, kJobExit,
       [](ShelverPostOffice& po) { EXPECT_TRUE(SameDay(po.LoginDate(kElena), Today())); }},
      {"the password word in another case", {"Elena", "Garcia", "MAPLE", "P:\\"}, "", {}, {}, kJob, kJobExit, {}},
      {"3 allowed, 2 recorded: one wrong try locks", With(With(kJaneWords, "wrong"), "P:\\"), "", Policy(0, 0, 3),
       UserRecordState{2, false, 0}, kWrong, 1,
       [](ShelverPostOffice& po) {
         // The run began with 2 recorded failures, and its one wrong try makes 3, the number
         // allowed. The count and the lock must therefore both be in the mailbox file.
         const UserRecordState jane = po.UserRecord(kJane);
         EXPECT_EQ(jane.failed_logins, 3);
         EXPECT_TRUE(jane.locked);
         // The password is the right one, so the refusal can come only from the lock that shelver
         // wrote.
         EXPECT_EQ(po.EngineLogin("Smith, Jane", "winter42"), err::kMailboxLocked);
       }},
      {"3 allowed, 3 recorded, not locked: one try", With(kJaneWords, "P:\\"), "wrong\nwinter42\n", Policy(0, 0, 3),
       UserRecordState{3, false, 0}, kPasswordPrompt + kWrong, 1,
       [](ShelverPostOffice& po) { EXPECT_TRUE(po.UserRecord(kJane).locked); }},
      {"no limit: not counted, an old count reset", With(kJaneWords, "P:\\"), "wrong\nwinter42\n", Policy(0, 0, 0),
       UserRecordState{5, false, 0}, kPasswordPrompt + kWrong + kPasswordPrompt + kJob, kJobExit,
       [](ShelverPostOffice& po) { EXPECT_EQ(po.UserRecord(kJane).failed_logins, 0); }},
      {"change date -1, lifetime 0: expired", With(With(kJaneWords, "winter42"), "P:\\"), "spring7\n", Policy(0, 0, 0),
       UserRecordState{0, false, forced}, kExpired + kNewPrompt + kJob, kJobExit,
       [](ShelverPostOffice& po) {
         // Asking the engine shows that shelver stored the new password in the form the engine
         // reads, and that the old one was replaced rather than kept beside it.
         EXPECT_EQ(po.EngineLogin("Smith, Jane", "spring7"), 0);
         EXPECT_NE(po.EngineLogin("Smith, Jane", "winter42"), 0);
       }},
      {"no password needed, the empty one stored: no prompt", {"Robert", "Brown", "P:\\"}, "", Policy(-1, 0, 0), {},
       kJob, kJobExit, {}},
      {"Escape in the change dialog", With(With(kJaneWords, "winter42"), "P:\\"), "", {}, UserRecordState{0, false, forced},
       kExpired + kNewPrompt, 254, {}},
      {"a new password equal to the old one, with a lifetime", With(With(kJaneWords, "winter42"), "P:\\"),
       "WINTER42\nautumn3\n", Policy(0, 30, 0), UserRecordState{0, false, forced},
       kExpired + kNewPrompt + "New password must be different from old one.\n " + kNewPrompt + kJob, kJobExit, {}},
      {"a too short password must be changed, verified", With(With(kJaneWords, "winter42"), "P:\\"),
       "abc\nlonger123\nother1234\nlonger123\nlonger123\n", Policy(8, 0, 0, 2), {},
       kTooShort + kNewPrompt + kTooShort + kNewPrompt + kAgainPrompt +
           "Second password doesn't match first password.\n" + kNewPrompt + kAgainPrompt + kJob,
       kJobExit,
       [](ShelverPostOffice& po) { EXPECT_EQ(po.EngineLogin("Smith, Jane", "longer123"), 0); }},
      {"Escape at the password after a wrong try", With(kJaneWords, "P:\\"), "wrong\n", Policy(0, 0, 5), {},
       kPasswordPrompt + kWrong + kPasswordPrompt, 2,
       [](ShelverPostOffice& po) { EXPECT_EQ(po.UserRecord(kJane).failed_logins, 1); }},
      {"three tries without a limit", With(kJaneWords, "P:\\"), "a\nb\nc\nwinter42\n", {}, {},
       kPasswordPrompt + kWrong + kPasswordPrompt + kWrong + kPasswordPrompt + kWrong, 1, {}},
      {"an unknown name three times", on_p, "Nobody\nNobody\n\nNobody\n", {}, {},
       kNamePrompt + "name not in directory\n" + kNamePrompt + "name not in directory\n" + kNamePrompt, 1, {}},
      {"Escape at the name", on_p, "", {}, {}, kNamePrompt, 2, {}},
      {"a post-office entry with the post office's password", {"BRANCHNORTH", "Secret", "P:\\"}, "", {}, {}, kJob,
       kJobExit, {}},
      {"a remote user", {"Anna", "Lindqvist", "P:\\"}, "", {}, {}, "Remote users may not access mail locally.", 1, {}},
      {"a locked mailbox", With(With(kJaneWords, "winter42"), "P:\\"), "", {}, UserRecordState{0, true, 0},
       "Your mailbox is locked. Please see your administrator.", 255, {}},
      {"a password word too long", With(With(kJaneWords, std::string(64, 'p')), "P:\\"), "winter42\n", {}, {},
       "Tarnwick password too long." + kPasswordPrompt + kJob, kJobExit, {}},
      {"a password of 63 characters at the prompt", With(kJaneWords, "P:\\"), std::string(63, 'p') + "\n", {}, {},
       kPasswordPrompt + kWrong + kPasswordPrompt, 2, {}},
  };
  // A new post office for each case keeps locks, failure counts and changed passwords from
  // reaching the next one.
  for (const LoginCase& c : cases) {
    ShelverPostOffice po(GetParam());
    // Marks Robert's empty password as stored, which lets him in without a prompt. Without this
    // mark he is asked for a new password, as FirstPasswordOfAUserWithoutOne shows.
    po.SetMailboxWord(kRobert, kEmptyPasswordStored, 1);
    // The policy goes into dirvault and the user record into Jane's mailbox file. Both must be
    // written before the run that reads them.
    if (c.policy) po.SetPolicy(*c.policy);
    if (c.jane) po.SetUserRecord(kJane, *c.jane);
    ExpectRun(po.Run(c.args, c.input), c.out, c.exit_code, c.what);
    // An empty std::function throws when called, hence the test for cases that have nothing more
    // to check.
    if (c.after) c.after(po);
    // Whatever the outcome of the log-in, the directory must still pass the audit, also where
    // shelver changed a password or set a lock.
    EXPECT_TRUE(test::AuditDirectory(po.builder()).problems.empty()) << c.what;
  }
}

// "N*" stands in for the name only when no plain word is left; the
// configuration may give it beside plain words.
// Damaged entries and mailbox files end the log-in with its texts.
TEST_P(ShelverLoginTest, DamagedEntriesAndMailboxes) {
  // Ellie is the sixth entry that the ShelverPostOffice constructor adds. An entry put in before
  // her would shift this number.
  constexpr std::int32_t kEllie = 6;
  const std::string remote = "Remote users may not access mail locally.";
  const std::string missing = "Database file cannot be found.";
  // A post office spoilt in one place by damage, and how shelver must end on it. There is no
  // input, so a prompt that still appears meets Escape at once.
  struct DamageCase {
    const char* what;
    std::vector<std::string> args;
    std::function<void(ShelverPostOffice&)> damage;
    std::string out;
    int exit_code;
  };
  // Makes a damage function that redirects the alias Ellie to the given number and leaves the rest
  // of her entry alone.
  auto alias_target = [](std::uint32_t number) {
    // The number is captured by value because the function runs later, when the parameter of
    // alias_target is gone.
    return [number](ShelverPostOffice& po) {
      test::EditPagedFile(po.builder().Path("dirvault"), &po.builder().root_source(), 6, [&](test::PageImage& image) {
        // Two steps lead to the target: the long at 30 in the entry gives the position of a
        // further record, and the target's number stands 6 bytes into that.
        image.SetLong(image.Long(po.EntryOf(kEllie) + 30) + 6, number);
      });
    };
  };
  // Damage that ends the log-in itself gives exit code 1. In the last two cases shelver takes the
  // password as wrong or the name as unknown and prompts again, so the end of the input gives 2.
  const DamageCase cases[] = {
      {"an alias that names itself", {"Ellie", "maple", "P:\\"}, alias_target(kEllie), remote, 1},
      {"an alias whose target is gone", {"Ellie", "maple", "P:\\"}, alias_target(999), remote, 1},
      {"an alias without a target", {"Ellie", "maple", "P:\\"}, alias_target(0), remote, 1},
      {"an entry of user number 0", With(With(kJaneWords, "winter42"), "P:\\"),
       [](ShelverPostOffice& po) { po.SetDirvaultLong(po.EntryOf(kJane) + 10, 0); }, missing, 1},
      {"no mailbox file", With(With(kJaneWords, "winter42"), "P:\\"),
       [](ShelverPostOffice& po) { std::filesystem::remove(po.File("usr00002")); }, missing, 1},
      {"a mailbox file of level 5", With(With(kJaneWords, "winter42"), "P:\\"),
       [](ShelverPostOffice& po) { po.SetMailboxWord(kJane, 118, 5); }, "Incompatible database.", 1},
      {"a stored password length past its form", With(With(kJaneWords, "winter42"), "P:\\"),
       [](ShelverPostOffice& po) { po.SetMailboxWord(kJane, 60, 500); }, kWrong + kPasswordPrompt, 2},
      {"no name index buckets", {"Jane", "Smith", "winter42", "P:\\"},
       [](ShelverPostOffice& po) { po.SetDirvaultWord(112, 0); },
       "name not in directory\n" + kNamePrompt, 2},
  };
  for (const DamageCase& c : cases) {
    ShelverPostOffice po(GetParam());
    // Must come after the constructor has written the files and before shelver opens them.
    c.damage(po);
    ExpectRun(po.Run(c.args), c.out, c.exit_code, c.what);
  }
}

// A mailbox file without a stored password gets one at once.
TEST_P(ShelverLoginTest, FirstPasswordOfAUserWithoutOne) {
  ShelverPostOffice po(GetParam());
  // A minimum less one of -1 is a minimum of 0 characters, so the empty line in the first run is
  // accepted as a new password.
  po.SetPolicy(Policy(-1, 0, 0));
  // The single line end is an empty answer. No input at all would be Escape and would leave the
  // dialog.
  ExpectRun(po.Run({"Robert", "Brown", "P:\\"}, "\n"), kNewPrompt + kJob, kJobExit, "an empty one");
  EXPECT_EQ(po.EngineLogin("Brown, Robert", ""), 0);
  // With no input a prompt would end in Escape, so reaching the job shows that the empty password
  // now counts as stored.
  ExpectRun(po.Run({"Robert", "Brown", "P:\\"}), kJob, kJobExit, "then none asked");
}

TEST_P(ShelverLoginTest, NameOptionBesidePlainWords) {
  ShelverPostOffice po(GetParam());
  // A directory of its own: tests run side by side.
  const test::TempDir config_dir;
  const std::string config = config_dir.File("shelver.ini");
  // The stream is a temporary that is closed at the end of this statement, so the whole text is in
  // the file before shelver starts.
  std::ofstream(config) << "[]\nCMD=/NGarcia,Elena /DP:\\\n";
  ::chmod(config.c_str(), 0600);
  // The configuration names Elena, but the plain words name Jane and carry her password. Getting
  // in without a prompt shows that they were used, while the directory still comes from the
  // option.
  ExpectRun(po.Run({"Jane", "Smith", "winter42"}, "", {"TWCONFIG=" + config}), kJob, kJobExit, "words win");
  // Without plain words the configured name holds. It brings no password with it, so shelver asks
  // and gets Elena's.
  ExpectRun(po.Run({}, "maple\n", {"TWCONFIG=" + config}), kPasswordPrompt + kJob, kJobExit, "the option");
}

TEST_P(ShelverLoginTest, LoginStampAndPasswordBothWays) {
  ShelverPostOffice po(GetParam());
  // Forces the change dialog, so that a single run writes the log-in date, the change date and the
  // password.
  po.SetUserRecord(kJane, UserRecordState{0, false, 0xFFFFFFFF});
  ExpectRun(po.Run(With(With(kJaneWords, "winter42"), "P:\\"), "fresh99\n"), kExpired + kNewPrompt + kJob, kJobExit,
            "changed in SHELVER");
  // The log-in date is read from Jane's entry in dirvault, the change date below from her mailbox
  // file. The run has to write both files.
  EXPECT_TRUE(SameDay(po.LoginDate(kJane), Today()));
  // Today's date must have replaced the forced value, or the next run would meet the change dialog
  // again.
  EXPECT_TRUE(SameDay(DateStamp(po.UserRecord(kJane).change_date), Today()));
  EXPECT_EQ(po.EngineLogin("Smith, Jane", "fresh99"), 0);
  // The capitals show that case does not count for a password set by shelver either.
  ExpectRun(po.Run(With(With(kJaneWords, "FRESH99"), "P:\\")), kJob, kJobExit, "and used again");
  EXPECT_TRUE(test::AuditDirectory(po.builder()).problems.empty());
}

// The folder list as the mail engine shows it to the user.
std::vector<std::string> EngineFolderTitles(ShelverPostOffice& po, const std::string& user,
                                            const std::string& password, std::uint32_t* count) {
  // Logs in through the engine in the test process, opens the folder list and copies the titles in
  // the order in which the engine gives them. The engine's own count goes to count, so the caller
  // can hold it against the number of titles.
  std::vector<std::string> titles;
  Session* session = CreateSession(po.directory().c_str());
  EXPECT_EQ(LoginSession(session, user.c_str(), password.c_str()), 0);
  EngineObject* folders = OpenObject(session, nullptr, object_type::kFolders);
  *count = CountEntries(folders);
  // An id of 0 ends the walk, so an empty list gives no titles.
  for (std::uint32_t id = FirstEntry(folders); id != 0; id = NextEntry(folders)) {
    // Cleared for each folder, so no part of a longer title before it can remain.
    char title[64] = {};
    GetAttribute(folders, MakeAttribute(kAttrText, 3), title, sizeof title);
    titles.emplace_back(title);
  }
  // Taken down in the reverse order of opening: the list belongs to the session, so it is closed
  // before the log-out and the deletion.
  CloseObject(folders);
  LogoutSession(session);
  DeleteSession(session);
  return titles;
}

// Gives the whole content for an exact comparison. A file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The "Drafts" SHELVER makes stands in the engine's folder list in title
// order; a user who has one keeps the mailbox file as it is.
TEST_P(ShelverLoginTest, DraftsMadeWhereTheEngineFindsIt) {
  ShelverPostOffice po(GetParam());
  // Creates the titles out of order and in mixed case. A comparison by bytes would give Drafts,
  // Zebra, archive, so the expected archive, Drafts, Zebra shows that case is ignored. ASSERT
  // stops here, as the order means nothing without these two folders.
  ASSERT_EQ(test::ListBuilder(po.directory(), "HEADOFFICE", "Secret")
                .AddFolders("Smith, Jane", "winter42", {"Zebra", "archive"}),
            0);
  ExpectRun(po.Run(With(With(kJaneWords, "winter42"), "P:\\")), kJob, kJobExit, "first run");
  std::uint32_t count = 0;
  EXPECT_EQ(EngineFolderTitles(po, "Smith, Jane", "winter42", &count),
            (std::vector<std::string>{"archive", "Drafts", "Zebra"}));
  EXPECT_EQ(count, 3u);
  // Taken after the engine's own log-in, so whatever that writes is not put down to the second
  // run.
  const std::string before = FileBytes(po.File("usr00002"));
  ExpectRun(po.Run(With(With(kJaneWords, "winter42"), "P:\\")), kJob, kJobExit, "second run");
  // An unchanged file shows that no second "Drafts" was made. The log-in date may still change, as
  // it is kept in dirvault.
  EXPECT_EQ(FileBytes(po.File("usr00002")), before);
}

TEST_P(ShelverLoginTest, DraftsAsTheOnlyFolder) {
  ShelverPostOffice po(GetParam());
  // Robert has neither a folder nor a stored password, so this one run sets the password and
  // starts the folder list.
  ExpectRun(po.Run({"Robert", "Brown", "P:\\"}, "first1\n"), kNewPrompt + kJob, kJobExit, "no folder before");
  std::uint32_t count = 0;
  EXPECT_EQ(EngineFolderTitles(po, "Brown, Robert", "first1", &count), (std::vector<std::string>{"Drafts"}));
  // The stored count must agree with the walk when the list has just been started.
  EXPECT_EQ(count, 1u);
}

// Runs each of the TEST_P cases above once for either cipher kind.
INSTANTIATE_TEST_SUITE_P(CipherKinds, ShelverLoginTest, ::testing::Values(0, 2));

}  // namespace
}  // namespace po::archiver

namespace po::archiver {
namespace {

// Linux keeps the arguments here with a zero byte after each. The string holds them all, and find
// searches on past the zero bytes.
std::string CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// While shelver waits at a prompt, the process list shows neither the
// password nor the plain words it was started with.
TEST(ShelverProcessListTest, NoPasswordOrPlainWordsWhileWaiting) {
  ShelverPostOffice po;
  // The arguments of one run and the words that must be gone from its command line by the time it
  // waits.
  struct ProcessRun {
    std::vector<std::string> args;
    std::vector<std::string> hidden;
  };
  // "wintry" is wrong on purpose: shelver has then taken in its arguments and stands at the
  // password prompt, where its command line can be read.
  const ProcessRun runs[] = {
      {{"Jane", "Smith", "wintry", "P:\\"}, {"wintry", "Jane", "Smith", "P:\\"}},
      // Of the options only the password's value is wiped.
      {{"/NSmith,Jane", "/Pwintry", "/DP:\\"}, {"wintry"}},
  };
  for (const auto& [args, hidden_words] : runs) {
    // Call only prepares the run, so the output can be redirected before RunningTool starts the
    // process.
    test::ToolCall call = po.Call(args);
    call.output_to = test::OutputTo::kErrorFile;
    test::RunningTool running(call);
    // The given password was wrong: the prompt asks for another.
    ASSERT_TRUE(running.WaitForError("password is incorrect\nPassword: ")) << args[0];
    // Must be read while shelver waits. After the process has ended there is nothing to read, and
    // an empty string contains none of the words.
    const std::string cmdline = CommandLineOf(running.pid());
    for (const std::string& hidden : hidden_words) {
      EXPECT_EQ(cmdline.find(hidden), std::string::npos) << args[0] << ": " << hidden;
    }
    // The right password lets shelver go on to the folder title, where the end of the input
    // finishes it with kJobExit.
    running.SendLine("winter42");
    EXPECT_EQ(running.Finish().exit_code, kJobExit) << args[0];
  }
}

}  // namespace
}  // namespace po::archiver
