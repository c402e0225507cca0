// Changing directory entries through the upkeep: who may, addresses and
// links, kinds, passwords, and the insert hint of the directory cursor.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/db_header.h"
#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/files/user_pt.h"
#include "tests/support/directory_writer.h"
#include "tests/support/fatal_code.h"
#include "tests/support/page_image.h"
#include "tests/support/upkeep_fixture.h"

namespace po::test {
namespace {

// The tests change entries of a post office directory and check the outcome in three places: the
// attributes read back, the raw bytes of "dirvault", and the presence of the "usr" mailbox files.
// A test opens a log-in, adds entries through admin(), changes one of them by name or at the
// cursor, and reads the result. User numbers follow the order of adding, so the third entry's
// mailbox is "usr00003". Tests that log in as somebody else close the fixture's own log-in first.
// Audit() lists the names in directory order, together with the problems it finds in the
// structure.
constexpr std::uint16_t kAliasFlag = 0x0040;
constexpr std::uint16_t kPathFlag = 0x0010;
constexpr std::uint16_t kLinkedToFlag = 0x0080;
// This bit and the next one tell how the mailbox file stands: 0x4000 for a linked entry whose file
// had to stay, 0x8000 for an entry without a file, neither for a plain entry with its ordinary
// file.
constexpr std::uint16_t kKeptFlag = 0x4000;
constexpr std::uint16_t kNoMailboxFlag = 0x8000;

// Puts a word straight into the dirvault header, for states that would be hard to reach through
// the directory calls. The write lies inside an update scope and is committed before the function
// returns, so that bytes read from the file afterwards include it.
void WriteDirvaultWord(Session* session, DBP at, std::uint16_t value) {
  PageTable& dirvault = *session->post_office_table();
  UpdateScope update(dirvault);
  dirvault.WriteWord(at, value);
  update.Commit();
}

using PermissionTest = UpkeepTest;

// Tries the ways of changing the directory from an ordinary user's log-in. The user logs in as
// "Ann Brown" although the entry is named "Brown, Ann".
TEST_F(PermissionTest, ChangesOutsideAPostOfficeLogInAreDenied) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddLocalUser("Brown, Ann", "pw2");
  Close();
  Session* user = CreateSession(builder_->directory().c_str());
  ASSERT_EQ(LoginSession(user, "Ann Brown", "pw2"), err::kOk);
  // State 1 is what the rest depends on: in a post office log-in the same calls would be permitted
  // and the denials below would mean nothing.
  ASSERT_EQ(GetLoginState(user), 1);
  EngineObject* directory = OpenObject(user, nullptr, object_type::kDirectory);
  ASSERT_NE(directory, nullptr);
  // The setters and the delete work on the entry at the cursor. With one found first, a denial
  // cannot be mistaken for a failure to have a current entry.
  ASSERT_NE(FindEntry(directory, kDirName, "Smith, John", find_mode::kExact), 0u);
  const std::string before = FileBytes("dirvault");

  EXPECT_EQ(CreateDirectoryEntry(directory, "Jones", 'L', "", "", ""), err::kPermissionDenied);
  EXPECT_EQ(AddNamedEntry(directory, "Jones"), err::kPermissionDenied);
  // Numeric attributes are passed by the address of a 16-bit value. A change of kind goes in
  // through kDirFlags, with the letter as its value.
  const std::uint16_t letter = 'R';
  EXPECT_EQ(SetAttribute(directory, kDirFlags, &letter), err::kPermissionDenied);
  EXPECT_EQ(SetAttribute(directory, kDirLetter, &letter), err::kPermissionDenied);
  for (AttributeCode code : {kDirName, kDirComment, kDirAddress, kDirLinkedText, kDirPassword,
                             MakeAttribute(kAttrText, 35), MakeAttribute(kAttrText, 36)}) {
    EXPECT_EQ(SetAttribute(directory, code, "Jones"), err::kPermissionDenied) << std::hex << code;
  }
  EXPECT_EQ(DeleteEntry(directory), err::kPermissionDenied);
  // The denial has to come before any write, so the file must match byte for byte.
  EXPECT_EQ(FileBytes("dirvault"), before);
  CloseObject(directory);
  LogoutSession(user);
  DeleteSession(user);
}

TEST_F(PermissionTest, TheAdministratorsEntryKeepsItsKindAndIsNotDeleted) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddLocalUser("Brown, Ann", "pw2");
  // The administrator is recorded as a user number. Smith was added first and has number 1, so
  // this word makes Smith the administrator's entry.
  WriteDirvaultWord(session(), header::kAdministrator, 1);
  const std::string before = FileBytes("dirvault");
  EXPECT_EQ(SetKind("Smith, John", 'R'), err::kFailure);
  EXPECT_EQ(SetKind("Smith, John", 'P'), err::kFailure);
  // The delete reports success although the entry stays, so the result alone tells nothing. The
  // bytes, the audit and the mailbox file show that nothing was removed.
  EXPECT_EQ(Delete("Smith, John"), err::kOk);
  EXPECT_EQ(FileBytes("dirvault"), before);
  EXPECT_NE(Audit().Find("Smith, John"), nullptr);
  EXPECT_TRUE(Exists("usr00001"));
  // Another entry is deleted as usual.
  EXPECT_EQ(Delete("Brown, Ann"), err::kOk);
  EXPECT_EQ(Audit().Names(), std::vector<std::string>{"Smith, John"});
}

using AddressTest = UpkeepTest;

// An address that names another entry turns a remote entry into a link, and its letter tells which
// sort: 'a' for an alias of a local user, 'r' for one reached through a post office. An upper-case
// 'R' is a remote entry without a link.
TEST_F(AddressTest, AnAddressNamingAnEntryLinksToIt) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddPostOffice("BRANCH");
  admin().AddRemoteUser("Doe, Jim", "Smith, John").AddRemoteUser("Jones, Ann", "BRANCH");
  // The name itself holds a comma and a blank, so the quotes mark where it ends. What follows
  // them, "room 4", is kept as the linked text.
  admin().AddRemoteUser("Quinn, Pat", "\"Smith, John\" room 4");

  // An alias of a local user: no mailbox file; its target is marked.
  EXPECT_EQ(Number("Doe, Jim", kDirLetter), 'a');
  EXPECT_NE(Number("Doe, Jim", kDirFlags) & kNoMailboxFlag, 0u);
  EXPECT_FALSE(Exists("usr00003"));
  EXPECT_NE(Number("Smith, John", kDirFlags) & kLinkedToFlag, 0u);
  EXPECT_EQ(Text("Doe, Jim", kDirAddress), "Smith, John");
  // Reached through the hub post office: no mailbox file, no log-in date.
  EXPECT_EQ(Number("Jones, Ann", kDirLetter), 'r');
  EXPECT_EQ(Number("Jones, Ann", kDirLoginDate), 0u);
  EXPECT_FALSE(Exists("usr00004"));
  // A quoted leading name with a text beside it.
  EXPECT_EQ(Number("Quinn, Pat", kDirLetter), 'a');
  EXPECT_EQ(Text("Quinn, Pat", kDirLinkedText), "room 4");
  EXPECT_EQ(Audit().problems, std::vector<std::string>{});
}

// Baker already links to Able, so linking Able to Baker would close a ring: Able, Baker, Able. The
// change still succeeds and the address is stored as text, but no link is made and Able keeps both
// its 'R' and its mailbox file.
TEST_F(AddressTest, AnEntryWhoseLinksLeadBackStaysAPlainRemoteEntry) {
  Open();
  admin().AddRemoteUser("Able", "somewhere").AddRemoteUser("Baker", "Able");
  ASSERT_EQ(Number("Baker", kDirLetter), 'a');
  EXPECT_EQ(SetText("Able", kDirAddress, "Baker"), err::kOk);
  EXPECT_EQ(Number("Able", kDirLetter), 'R');
  EXPECT_EQ(Text("Able", kDirAddress), "Baker");
  EXPECT_TRUE(Exists("usr00001"));
}

TEST_F(AddressTest, APostOfficeAddressIsAPathWithAColonBeforeAnyBlank) {
  Open();
  // In "C:\MAIL" the colon is the second character and no blank precedes it, so it is a path. In
  // "HQ at C:\MAIL" a blank comes third, ahead of the colon, so the same path inside it does not
  // count.
  admin().AddPostOffice("SOUTH", "C:\\MAIL").AddPostOffice("WEST", "HQ at C:\\MAIL");
  EXPECT_NE(Number("SOUTH", kDirFlags) & kPathFlag, 0u);
  EXPECT_EQ(Number("WEST", kDirFlags) & kPathFlag, 0u);
  EXPECT_EQ(Text("WEST", kDirAddress), "HQ at C:\\MAIL");
  // A new address that is no path drops the mark.
  EXPECT_EQ(SetText("SOUTH", kDirAddress, "NORTH"), err::kOk);
  EXPECT_EQ(Number("SOUTH", kDirFlags) & kPathFlag, 0u);
}

TEST_F(AddressTest, AMailboxIsKeptWhileItHoldsMailOrCannotBeRead) {
  Open();
  // Smith has number 1, Full 2, Shut 3 and Empty 4, which gives the file names checked below. The
  // three remote entries start alike and differ just in what is found when their mailbox is looked
  // at.
  admin().AddLocalUser("Smith, John", "pw").AddRemoteUser("Full", "x@y").AddRemoteUser("Shut", "x@y");
  admin().AddRemoteUser("Empty", "x@y").AddPostOffice("BRANCH");
  // Full's mailbox holds a private list.
  EditPagedFile(MailboxFile(2), &session()->post_office_table()->cipher(), 6,
                [](PageImage& image) { image.SetLong(header::kFirstList, 300); });

  EXPECT_EQ(SetText("Full", kDirAddress, "Smith, John"), err::kOk);
  // Masking with both bits and comparing with one proves that the kept bit is set and also that
  // the no-mailbox bit is clear.
  EXPECT_EQ(Number("Full", kDirFlags) & (kKeptFlag | kNoMailboxFlag), kKeptFlag);
  EXPECT_TRUE(Exists("usr00002"));

  // A mailbox that cannot be opened is not taken for an empty one.
  faults_.FailNth(FaultOp::kOpen, 1, kDosAccessDenied);
  // The first open fails, so whether the mailbox is empty stays unknown. The address change
  // succeeds all the same, and the file is left in place.
  EXPECT_EQ(SetText("Shut", kDirAddress, "Smith, John"), err::kOk);
  EXPECT_EQ(Number("Shut", kDirFlags) & (kKeptFlag | kNoMailboxFlag), kKeptFlag);
  EXPECT_TRUE(Exists("usr00003"));

  EXPECT_EQ(SetText("Empty", kDirAddress, "Smith, John"), err::kOk);
  EXPECT_EQ(Number("Empty", kDirFlags) & (kKeptFlag | kNoMailboxFlag), kNoMailboxFlag);
  EXPECT_FALSE(Exists("usr00004"));

  // Back to a plain address: the mailbox file comes back.
  EXPECT_EQ(SetText("Empty", kDirAddress, "x@z"), err::kOk);
  EXPECT_EQ(Number("Empty", kDirFlags) & (kKeptFlag | kNoMailboxFlag | kAliasFlag), 0u);
  EXPECT_TRUE(Exists("usr00004"));
  EXPECT_EQ(Text("Empty", kDirAddress), "x@z");
}

TEST_F(AddressTest, TheTextBesideALinkIsChangedAlone) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddAlias("Boss", "Smith, John").AddRemoteUser("Far", "host");
  EXPECT_EQ(SetText("Boss", kDirLinkedText, "desk 9"), err::kOk);
  EXPECT_EQ(Text("Boss", kDirAddress), "Smith, John");
  EXPECT_EQ(Text("Boss", kDirLinkedText), "desk 9");
  // Without a link the text joins the present address.
  EXPECT_EQ(SetText("Far", kDirLinkedText, "port 25"), err::kOk);
  // The present address, one blank and the new text are joined: "host" and "port 25" give "host
  // port 25".
  EXPECT_EQ(Text("Far", kDirAddress), "host port 25");
  // A text that is too long is refused with an error, not cut to fit.
  EXPECT_EQ(SetText("Boss", kDirLinkedText, std::string(127, 'd')), err::kTooLong);
}

TEST_F(AddressTest, TheTextBesideNoAddressFollowsOneBlank) {
  Open();
  admin().AddRemoteUser("Near", "");
  // The case needs an address that is really empty. The joining blank is then put in all the same,
  // so "" and "port 25" give " port 25" with the blank in front.
  ASSERT_EQ(Text("Near", kDirAddress), "");
  EXPECT_EQ(SetText("Near", kDirLinkedText, "port 25"), err::kOk);
  EXPECT_EQ(Text("Near", kDirAddress), " port 25");
  EXPECT_EQ(Audit().problems, std::vector<std::string>{});
}

using KindTest = UpkeepTest;

TEST_F(KindTest, LocalAndRemoteTradePlaces) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddLocalUser("Brown, Ann", "pw").AddAlias("Boss", "Smith, John");
  EXPECT_EQ(SetKind("Brown, Ann", 'R'), err::kOk);
  EXPECT_EQ(Number("Brown, Ann", kDirLetter), 'R');
  // The lower-case letter is taken for the same kind as 'L', and it is the upper-case one that
  // gets stored.
  EXPECT_EQ(SetKind("Brown, Ann", 'l'), err::kOk);
  EXPECT_EQ(Number("Brown, Ann", kDirLetter), 'L');
  // An alias that becomes local gets a mailbox file and loses its link.
  EXPECT_FALSE(Exists("usr00003"));
  EXPECT_EQ(SetKind("Boss", 'L'), err::kOk);
  EXPECT_EQ(Number("Boss", kDirLetter), 'L');
  // Zero shows that the alias and no-mailbox bits both went with the link. Either one left behind
  // would contradict the new letter or the new file.
  EXPECT_EQ(Number("Boss", kDirFlags), 0u);
  EXPECT_EQ(Text("Boss", kDirAddress), "");
  EXPECT_TRUE(Exists("usr00003"));
  EXPECT_EQ(SetKind("Boss", 'L'), err::kOk);  // the same kind: nothing to do
  EXPECT_EQ(Audit().problems, std::vector<std::string>{});
}

TEST_F(KindTest, ToAndFromAPostOfficeTheEntryIsMadeAnew) {
  Open();
  admin().AddLocalUser("Smith, John", "pw", "Sales").AddPostOffice("BRANCH", "C:\\BR");
  EXPECT_EQ(SetKind("Smith, John", 'P'), err::kOk);
  EXPECT_EQ(Number("Smith, John", kDirLetter), 'P');
  EXPECT_EQ(Text("Smith, John", kDirComment), "Sales");
  EXPECT_EQ(Number("Smith, John", kDirNumber), 3u);  // a new user number
  // Numbers 1 and 2 were in use, and 1 is not handed out again during this log-in. The old mailbox
  // file therefore disappears and the new one appears under 3.
  EXPECT_FALSE(Exists("usr00001"));
  EXPECT_TRUE(Exists("usr00003"));

  EXPECT_EQ(SetKind("BRANCH", 'R'), err::kOk);
  EXPECT_EQ(Number("BRANCH", kDirLetter), 'R');
  EXPECT_EQ(Text("BRANCH", kDirAddress), "C:\\BR");
  const DirectoryAudit audit = Audit();
  EXPECT_EQ(audit.problems, std::vector<std::string>{});
  // Each name appears once, so neither old entry was left beside its replacement.
  EXPECT_EQ(audit.Names(), (std::vector<std::string>{"BRANCH", "Smith, John"}));
}

// Covers three points at which a change to a post office can fail: before anything is touched,
// after the old entry has been deleted, and at a full post office count.
TEST_F(KindTest, AFailedChangeOfKindKeepsTheEntry) {
  Open();
  admin().AddLocalUser("Smith, John", "pw", "Sales");
  // Refused before the entry is touched.
  const std::string before = FileBytes("dirvault");
  faults_.SetDiskFree(4096);
  EXPECT_EQ(SetKind("Smith, John", 'P'), err::kNoDiskSpace);
  // Gives the disk 4 GiB of free space again, so that the next failure comes from the injected
  // fault and not from lack of room.
  faults_.SetDiskFree(std::uint64_t{1} << 32);
  EXPECT_EQ(FileBytes("dirvault"), before);
  EXPECT_EQ(Number("Smith, John", kDirLetter), 'L');
  // The old number is the proof that the entry was left alone: had it been deleted and made again,
  // it would carry a new one.
  EXPECT_EQ(Number("Smith, John", kDirNumber), 1u);

  // Failing only once the old entry is gone (its new mailbox cannot be
  // made): the entry is made again under its old kind.
  faults_.FailNth(FaultOp::kCreate, 1, kDosAccessDenied);
  EXPECT_EQ(SetKind("Smith, John", 'P'), err::kFailure);
  EXPECT_EQ(Number("Smith, John", kDirLetter), 'L');
  EXPECT_EQ(Text("Smith, John", kDirComment), "Sales");
  const DirectoryAudit audit = Audit();
  EXPECT_EQ(audit.problems, std::vector<std::string>{});
  EXPECT_EQ(audit.Names(), std::vector<std::string>{"Smith, John"});

  // No room for another post office: fatal while the entry still stands.
  WriteDirvaultWord(session(), header::kPostOfficeCount, 0xFFFF);
  // Taken after the count was set to 0xFFFF, the highest value a 16-bit word can hold, so the
  // comparison below covers the attempted change alone.
  const std::string full = FileBytes("dirvault");
  // The fatal case calls the setter directly inside FatalCode, so the cursor has to be put on
  // Smith beforehand.
  ASSERT_TRUE(Select("Smith, John"));
  const std::uint16_t p = 'P';
  EXPECT_EQ(FatalCode([&] { SetAttribute(dir(), kDirFlags, &p); }), err::kTooManyPostOffices);
  EXPECT_EQ(FileBytes("dirvault"), full);
}

using PasswordTest = UpkeepTest;

TEST_F(PasswordTest, ANewPasswordReplacesTheOldAndUnlocksTheMailbox) {
  Open({}, {}, [this] {
    DirectoryWriter writer(*builder_);
    EntryValues locked;
    locked.name = "Smith, John";
    locked.password = "old";
    locked.failed_logins = 3;
    locked.locked_out = true;
    writer.Add(locked).Administrator(0).Write();
  });
  EXPECT_EQ(SetText("Smith, John", kDirPassword, "new"), err::kOk);
  Close();
  Session* user = CreateSession(builder_->directory().c_str());
  // The old password is answered as wrong, not with a lockout, which shows that setting the new
  // one also cleared the lock and the failed log-ins written above.
  EXPECT_EQ(LoginSession(user, "John Smith", "old"), err::kWrongPassword);
  // The password was set as "new" and is accepted as "NEW": upper and lower case are not told
  // apart.
  EXPECT_EQ(LoginSession(user, "John Smith", "NEW"), err::kOk);
  LogoutSession(user);
  DeleteSession(user);
}

TEST_F(PasswordTest, UnderThePolicyAPasswordSetHereHasExpiredAtOnce) {
  Open({}, {}, [this] {
    PolicyValues policy;
    policy.flags = 0x0004;
    DirectoryWriter(*builder_).Policy(policy).Administrator(0).Write();
  });
  admin().AddLocalUser("Smith, John", "pw");
  Close();
  Session* user = CreateSession(builder_->directory().c_str());
  // The password is the right one, yet the log-in reports it as expired. Without this policy, a
  // user whose password was set the same way logs in at once.
  EXPECT_EQ(LoginSession(user, "John Smith", "pw"), err::kPasswordExpired);
  LogoutSession(user);
  DeleteSession(user);
}

TEST_F(PasswordTest, EmptyPasswordsAndEntriesWithoutAMailbox) {
  Open();
  admin().AddLocalUser("Smith, John", "pw").AddPostOffice("BRANCH").AddAlias("Boss", "Smith, John");
  // A local user's password cannot be emptied, while a post office's can, as the next steps show.
  EXPECT_EQ(SetText("Smith, John", kDirPassword, ""), err::kFailure);
  // A post office takes the empty password.
  EXPECT_EQ(SetText("BRANCH", kDirPassword, "p.o."), err::kOk);
  EXPECT_EQ(SetText("BRANCH", kDirPassword, ""), err::kOk);
  // Stored as the 64-byte form of the empty text, not as "no password".
  EditPagedFile(MailboxFile(2), &session()->post_office_table()->cipher(), 6, [](PageImage& image) {
    // The edit callback is used here just to look into the decoded page; it changes nothing.
    EXPECT_EQ(image.Word(header::kPasswordLength), 1);
    EXPECT_NE(image.Long(header::kPassword), 0u);
  });
  // An alias gets a mailbox file for its password, kept as one that must
  // stay.
  EXPECT_EQ(SetText("Boss", kDirPassword, ""), err::kFailure);
  EXPECT_EQ(SetText("Boss", kDirPassword, "bosspw"), err::kOk);
  // Boss had no mailbox file as an alias. Setting the password makes one and swaps the no-mailbox
  // bit for the kept bit, while the refused empty password before it did not count as setting one.
  EXPECT_EQ(Number("Boss", kDirFlags) & (kKeptFlag | kNoMailboxFlag), kKeptFlag);
  EXPECT_TRUE(Exists("usr00003"));
}

TEST_F(PasswordTest, AnEmptyPostOfficePasswordIsAPasswordAtLogIn) {
  Open();
  admin().AddPostOffice("BRANCH");
  ASSERT_EQ(SetText("BRANCH", kDirPassword, "p.o."), err::kOk);
  ASSERT_EQ(SetText("BRANCH", kDirPassword, ""), err::kOk);
  Close();
  // The empty text must be matched like any other password. If it were taken for "no password",
  // the first two cases might be let in.
  struct Case { const char* password; EngineError result; } cases[] = {
      {"other", err::kWrongPassword},
      {"p.o.", err::kWrongPassword},  // the one before is gone
      {"", err::kOk},
  };
  // A new session for each case keeps the outcome of one log-in from carrying over into the next.
  for (const Case& c : cases) {
    Session* user = CreateSession(builder_->directory().c_str());
    EXPECT_EQ(LoginSession(user, "BRANCH", c.password), c.result) << c.password;
    LogoutSession(user);
    DeleteSession(user);
  }
}

using InsertHintTest = UpkeepTest;

// The cursor remembers the entry it placed last to start the next walk
// there; an entry deleted or renamed since is no place to start from.
TEST_F(InsertHintTest, ANewEntryIsNeverLinkedAfterADeletedOne) {
  Open();
  // Baxter is placed last, so the cursor's hint names it at the moment it is deleted.
  admin().AddLocalUser("Baker", "").AddLocalUser("Baxter", "");
  ASSERT_EQ(Delete("Baxter"), err::kOk);
  // Bay sorts just where Baxter stood. A walk begun at the deleted entry would hang Bay behind a
  // record that is no longer in the chain, and the audit would miss it.
  admin().AddLocalUser("Bay", "").AddLocalUser("Bazaar", "");
  const DirectoryAudit audit = Audit();
  EXPECT_EQ(audit.problems, std::vector<std::string>{});
  EXPECT_EQ(audit.Names(), (std::vector<std::string>{"Baker", "Bay", "Bazaar"}));
}

TEST_F(InsertHintTest, ARenamedEntryIsNeverItsOwnSuccessor) {
  Open();
  admin().AddLocalUser("Adams", "").AddLocalUser("Smith, John", "");
  // Renamed right after it was placed: the cursor's hint names it.
  ASSERT_EQ(admin().TryAdd("Smith, Joan", 'L'), err::kOk);
  // This first rename moves the entry from before "Smith, John" to after it. The second leaves it
  // in that same place, where a walk starting from the hint would meet the entry itself and could
  // link it to itself.
  EXPECT_EQ(SetAttribute(dir(), kDirName, "Smith, Jon"), err::kOk);
  EXPECT_EQ(SetAttribute(dir(), kDirName, "Smith, Jonathan"), err::kOk);
  // "Smith, Jo" sorts ahead of "Smith, John", and so before the renamed entry too. The new walk
  // has to begin earlier than the entry last placed.
  admin().AddLocalUser("Smith, Jo", "");
  const DirectoryAudit audit = Audit();
  EXPECT_EQ(audit.problems, std::vector<std::string>{});
  EXPECT_EQ(audit.Names(), (std::vector<std::string>{"Adams", "Smith, Jo", "Smith, John", "Smith, Jonathan"}));
}

TEST_F(InsertHintTest, ACommentIsStoredOnceAndCleared) {
  Open();
  admin().AddLocalUser("Smith, John", "", "Sales");
  const std::string before = FileBytes("dirvault");
  // Setting the comment it already has must be noticed before anything is written, so the whole
  // file is compared, not just the text.
  EXPECT_EQ(SetText("Smith, John", kDirComment, "Sales"), err::kOk);
  EXPECT_EQ(FileBytes("dirvault"), before);  // no change, nothing written
  EXPECT_EQ(SetText("Smith, John", kDirComment, ""), err::kOk);
  EXPECT_EQ(Text("Smith, John", kDirComment), "");
  // The cursor's Add by name makes a remote entry.
  EXPECT_EQ(AddNamedEntry(dir(), "Far, Away"), err::kOk);
  EXPECT_EQ(Number("Far, Away", kDirLetter), 'R');
}

}  // namespace
}  // namespace po::test
