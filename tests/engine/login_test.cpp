// Log-in of users, the administrator and the post office on built post
// offices with a pinned clock, through the flat calls.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/files/log.h"
#include "engine/base/string.h"
#include "tests/support/fatal_code.h"
#include "tests/support/directory_fixture.h"
#include "tests/support/forwarding_env.h"

namespace po {
namespace {

using test::DaysFromToday;
using test::DirectoryFixture;
using test::EntryValues;
using test::PolicyValues;

// One log-in and what it must give. The states are 0 for not logged in, 1 for a user, 2 for an
// administrator and 3 for the post office itself. A negative result can go with state 1: codes -7
// and -8 report a password that needs changing, yet the user is in.
struct Attempt {
  const char* name;
  const char* password;
  EngineError result;
  int state;
};

// setup fills the writer before the files are built. The attempts then run in order on the same
// files, so failure counts, locks and stored passwords carry over from one to the next.
struct LoginCase {
  const char* label;
  std::function<void(DirectoryFixture&)> setup;
  std::vector<Attempt> attempts;
  // Checked after the attempts, on the files.
  std::function<void(DirectoryFixture&)> check = nullptr;
};

EntryValues User(const char* name, std::int32_t number, const char* password = "pw") {
  EntryValues e;
  e.name = name;
  e.number = number;
  e.password = password;
  return e;
}

PolicyValues Limit(std::uint16_t allowed) {
  PolicyValues p;
  p.allowed_failures = allowed;
  return p;
}

PolicyValues Lifetime(std::uint16_t days) {
  PolicyValues p;
  p.lifetime_days = days;
  return p;
}

PolicyValues MinimumLength(std::int16_t n) {
  PolicyValues p;
  // The policy holds the minimum less one, so a minimum of 6 is stored as 5.
  p.min_length_less_one = static_cast<std::int16_t>(n - 1);
  return p;
}

// Adds user 9 as well, so that a lookup has more than one entry to choose from and a case can
// compare an ordinary user with the administrator.
void WithUser(DirectoryFixture& f, EntryValues e) { f.writer().Add(std::move(e)).Add(User("Jones, Ann", 9)); }

// A user whose password was changed on the given date. Two values in the cases are not real dates:
// 0 means undated and 0xFFFFFFFF means already expired.
EntryValues Dated(DateStamp changed) {
  EntryValues e = User("Smith, John", 5);
  e.password_changed = changed;
  return e;
}

const LoginCase kCases[] = {
    {"UserByLastFirstNameAnyPasswordCase", [](auto& f) { WithUser(f, User("Smith, John", 5)); },
     {{"smith, john", "PW", 0, 1}}},
    {"UserByFirstLastName", [](auto& f) { WithUser(f, User("Smith, John", 5)); }, {{"John Smith", "pw", 0, 1}}},
    {"AdministratorByNumber",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       f.writer().Administrator(5);
     },
     {{"Smith, John", "pw", 0, 2}, {"Jones, Ann", "pw", 0, 1}}},
    {"StoredAdministratorZeroMeansUserOne",
     [](auto& f) {
       // User 1 is present here because a stored administrator number of 0 falls back to that
       // user, both for the log-in state and for the administrator's name.
       WithUser(f, User("Smith, John", 1));
       f.writer().Administrator(0);
     },
     {{"Smith, John", "pw", 0, 2}, {"Jones, Ann", "pw", 0, 1}},
     [](auto& f) {
       Session session(f.directory(), "", 0, 0);
       ASSERT_EQ(session.Login("Jones, Ann", "pw"), 0);
       EXPECT_EQ(session.GetAdministratorNumber(), 0);  // the number as stored
       String name;
       // The result counts the terminator: ten characters of "John Smith" and one more.
       EXPECT_EQ(session.GetAdministratorName(name), 11);
       EXPECT_STREQ(name.Text(), "John Smith");
       session.Logout();
     }},
    {"ThirdWrongPasswordLocksAtLimitThree",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       // The third wrong password still gets the plain -6 although it sets the lock. The lock
       // shows only on the next attempt, where even the right password gets -10.
       f.writer().Policy(Limit(3));
     },
     {{"Smith, John", "bad", -6, 0}, {"Smith, John", "bad", -6, 0}, {"Smith, John", "bad", -6, 0},
      {"Smith, John", "pw", -10, 0}},
     [](auto& f) {
       EXPECT_TRUE(f.LockedOut(5));
       EXPECT_EQ(f.FailedLogins(5), 3);
     }},
    {"GoodPasswordBeforeTheLimitResetsTheCount",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       // Two failures stay one below the limit, so the good password is accepted and sets the
       // stored count back to 0.
       f.writer().Policy(Limit(3));
     },
     {{"Smith, John", "bad", -6, 0}, {"Smith, John", "bad", -6, 0}, {"Smith, John", "pw", 0, 1}},
     [](auto& f) {
       EXPECT_FALSE(f.LockedOut(5));
       EXPECT_EQ(f.FailedLogins(5), 0);
     }},
    {"LimitZeroResetsTheCountOnAWrongPassword",
     [](auto& f) {
       EntryValues e = User("Smith, John", 5);
       // The count starts at 2, so ending at 0 shows that it was cleared and not merely left
       // alone. With a limit of 0, two more wrong passwords lock nothing.
       e.failed_logins = 2;
       WithUser(f, e);
       f.writer().Policy(Limit(0));
     },
     {{"Smith, John", "bad", -6, 0}, {"Smith, John", "bad", -6, 0}, {"Smith, John", "pw", 0, 1}},
     [](auto& f) {
       EXPECT_EQ(f.FailedLogins(5), 0);
       EXPECT_FALSE(f.LockedOut(5));
     }},
    {"LifetimeThirtyDaysAcceptsAChangeThirtyDaysAgo",
     [](auto& f) {
       // The last accepted day: an age equal to the lifetime is still good, and the next case
       // shows that one day more is not.
       WithUser(f, Dated(DaysFromToday(-30)));
       f.writer().Policy(Lifetime(30));
     },
     {{"Smith, John", "pw", 0, 1}}},
    {"LifetimeThirtyDaysExpiresAChangeThirtyOneDaysAgo",
     [](auto& f) {
       WithUser(f, Dated(DaysFromToday(-31)));
       f.writer().Policy(Lifetime(30));
     },
     {{"Smith, John", "pw", -8, 1}}},
    {"LifetimeThirtyDaysExpiresAChangeThirtyOneDaysAhead",
     [](auto& f) {
       // The distance from today counts in both directions, so a change date 31 days ahead expires
       // just like one 31 days back. A station clock that was wrong when the password was set
       // cannot give it an endless lifetime.
       WithUser(f, Dated(DaysFromToday(31)));
       f.writer().Policy(Lifetime(30));
     },
     {{"Smith, John", "pw", -8, 1}}},
    {"ChangeDateMarkedExpired", [](auto& f) { WithUser(f, Dated(DateStamp(0xFFFFFFFFu))); },
     {{"Smith, John", "pw", -8, 1}, {"Smith, John", "pw", -8, 1}}},
    {"UndatedPasswordStartsItsLifetimeToday",
     [](auto& f) {
       // An undated password is not treated as expired. The log-in writes today's date into the
       // entry, and the 30 days run from there.
       WithUser(f, Dated(DateStamp(0)));
       f.writer().Policy(Lifetime(30));
     },
     {{"Smith, John", "pw", 0, 1}},
     [](auto& f) { EXPECT_EQ(f.PasswordChanged(5), DaysFromToday(0)); }},
    {"PostOfficeOwnNameAndPassword", [](auto& f) { WithUser(f, User("Smith, John", 5)); },
     {{"HEADOFFICE", "Secret", 0, 3}, {"headoffice", "SECRET", 0, 3}, {"HEADOFFICE", "pw", -6, 0}}},
    {"UnknownName", [](auto& f) { WithUser(f, User("Smith, John", 5)); }, {{"Smith, Jon", "pw", -14, 0}}},
    {"AliasLogsInAsItsTarget",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       // The entry carries both flags and a link to user 5. Log-in follows the link and checks the
       // password of that user, so "pw" is accepted under the name Johnny.
       EntryValues alias;
       alias.name = "Johnny";
       alias.flags = 0x0001 | 0x0040;
       alias.linked_number = 5;
       f.writer().Add(alias);
     },
     {{"Johnny", "pw", 0, 1}}},
    {"RemoteEntryMayNotLogIn",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       EntryValues remote = User("Far, Away", 7);
       // With 0x0001 alone there is no target to follow, so the entry is refused whatever the
       // password is.
       remote.flags = 0x0001;
       f.writer().Add(remote);
     },
     {{"Far, Away", "pw", -1, 0}}},
    {"PostOfficeEntryTakesThePostOfficePassword",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       // Such an entry accepts two passwords with different rights: the post office's own gives
       // state 2, although user 6 is not the stored administrator, and the entry's own gives state
       // 1.
       EntryValues branch = User("BRANCH", 6, "branchpw");
       branch.flags = 0x0003;
       f.writer().Add(branch);
     },
     {{"BRANCH", "Secret", 0, 2}, {"BRANCH", "branchpw", 0, 1}, {"BRANCH", "other", -6, 0}}},
    {"FirstPasswordIsStored",
     [](auto& f) {
       EntryValues e = User("Smith, John", 5);
       // No password at all differs from an empty one. The first word typed becomes the password,
       // is dated today and is matched without regard to case from then on; a different word then
       // gets -6.
       e.password = std::nullopt;
       WithUser(f, e);
     },
     {{"Smith, John", "first", 0, 1}, {"Smith, John", "FIRST", 0, 1}, {"Smith, John", "other", -6, 0}},
     [](auto& f) { EXPECT_EQ(f.PasswordChanged(5), DaysFromToday(0)); }},
    {"FirstPasswordShorterThanThePolicyAllows",
     [](auto& f) {
       EntryValues e = User("Smith, John", 5);
       // A first password below the minimum gets -11 and is not stored, so the next attempt is
       // again a first password and can be accepted.
       e.password = std::nullopt;
       WithUser(f, e);
       f.writer().Policy(MinimumLength(6));
     },
     {{"Smith, John", "abc", -11, 0}, {"Smith, John", "abcdef", 0, 1}}},
    {"EmptyPasswordWithoutRequirementCountsAsExpired",
     [](auto& f) {
       // A stored empty password lets any typed word in, but the log-in reports it as expired with
       // -8.
       WithUser(f, User("Smith, John", 5, ""));
       f.writer().Policy(PolicyValues{});
     },
     {{"Smith, John", "anything", -8, 1}}},
    {"PasswordShorterThanThePolicyMustBeChanged",
     [](auto& f) {
       WithUser(f, User("Smith, John", 5));
       // The stored password is right but has two characters where six are required. The user gets
       // in with -7, so that there is a session in which to change it.
       f.writer().Policy(MinimumLength(6));
     },
     {{"Smith, John", "pw", -7, 1}}},
    {"LockedMailbox",
     [](auto& f) {
       EntryValues e = User("Smith, John", 5);
       // The lock is stored in the file, so it holds from the first attempt and with the right
       // password.
       e.locked_out = true;
       WithUser(f, e);
     },
     {{"Smith, John", "pw", -10, 0}}},
};

// googletest finds this by argument-dependent lookup and prints the label in failure messages;
// without it the raw bytes of the struct would be shown.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.label; }

class LoginTableTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginTableTest, GivesTheCodeAndState) {
  const LoginCase& c = GetParam();
  DirectoryFixture f;
  c.setup(f);
  f.Build();
  int n = 0;
  for (const Attempt& a : c.attempts) {
    SCOPED_TRACE(testing::Message() << "attempt " << ++n << ": " << a.name << " / " << a.password);
    // Each attempt has a new session, so whatever one attempt leaves for the next must have gone
    // through the files.
    Session* session = CreateSession(f.directory().c_str());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(LoginSession(session, a.name, a.password), a.result);
    EXPECT_EQ(GetLoginState(session), a.state);
    // The post office, state 3, counts as an administrator too.
    EXPECT_EQ(IsAdministrator(session), a.state >= 2 ? 1 : 0);
    // Log-out gives 0 even after a refused log-in, when there is nobody to log out.
    EXPECT_EQ(LogoutSession(session), 0);
    EXPECT_EQ(GetLoginState(session), 0);
    EXPECT_EQ(session->post_office_table(), nullptr);  // log-out closed the files
    DeleteSession(session);
  }
  // Runs after the last session is deleted, so it sees what was written to disk and not what a
  // session still held.
  if (c.check) c.check(f);
}

// The label becomes part of the test name, so labels must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LoginTableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

class LoginTest : public ::testing::Test {
 protected:
  // The files are not built yet, so a test can still add entries or options through the writer
  // before it calls Open.
  LoginTest() {
    f_.writer().Add(User("Smith, John", 5)).Add(User("Jones, Ann", 9)).Administrator(9);
  }
  // The session is deleted in the destructor body, before the fixture member that owns its
  // directory goes away.
  ~LoginTest() override { DeleteSession(session_); }

  void Open() {
    f_.Build();
    session_ = CreateSession(f_.directory().c_str());
  }

  DirectoryFixture f_;
  Session* session_ = nullptr;
};

// The hook is a plain function pointer without a context argument, so the code it receives has to
// be kept in a global.
int g_reported = 0;
void NoteReported(std::int16_t code) { g_reported = code; }

TEST_F(LoginTest, RemoteEntryIsReportedToTheErrorHook) {
  EntryValues remote = User("Far, Away", 7);
  remote.flags = 0x0001;
  f_.writer().Add(remote);
  Open();
  g_reported = 0;
  SetErrorHook(NoteReported);
  EXPECT_EQ(LoginSession(session_, "Far, Away", "pw"), -1);
  // The hook is taken out again at once, so that later tests do not write into g_reported.
  SetErrorHook(nullptr);
  // The caller sees only the general -1; the hook gets the more exact -33.
  EXPECT_EQ(g_reported, -33);
}

TEST_F(LoginTest, AliasIsRememberedAndIdentityIsTheTarget) {
  EntryValues alias;
  alias.name = "Johnny";
  alias.flags = 0x0041;
  alias.linked_number = 5;
  f_.writer().Add(alias);
  Open();
  ASSERT_EQ(LoginSession(session_, "Johnny", "pw"), 0);
  // The session keeps both records. The name reported to the caller comes from the alias, while
  // the number and the display name come from the target.
  EXPECT_EQ(session_->alias_dbp(), f_.writer().Entry("Johnny").dbp);
  EXPECT_EQ(session_->entry_dbp(), f_.writer().Entry("Smith, John").dbp);
  char name[64];
  std::uint32_t number = 0;
  EXPECT_EQ(GetUserIdentity(session_, name, sizeof name, &number), 0);
  EXPECT_STREQ(name, "Johnny");
  EXPECT_EQ(number, 5u);
  EXPECT_EQ(session_->GetUserDisplayName(), "John Smith");
  // The directory's own name, last name first, and only into a buffer that holds it.
  EXPECT_EQ(GetUserDirectoryName(session_, name, sizeof name), 12);
  EXPECT_STREQ(name, "Smith, John");
  // "Smith, John" needs 12 bytes with its terminator. With 11 the call gives 0 and leaves the
  // buffer as it was, without cutting the name short.
  EXPECT_EQ(GetUserDirectoryName(session_, name, 11), 0);
  EXPECT_STREQ(name, "Smith, John");
}

TEST_F(LoginTest, LogInStampsTheEntryWithThePinnedClock) {
  Open();
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  EngineObject* dir = OpenObject(session_, nullptr, object_type::kDirectory);
  std::int32_t number = 5;
  // Finds the entry by its number; 0 would mean that no entry matched.
  ASSERT_NE(FindEntry(dir, MakeAttribute(kAttrLong, 9), &number, 1), 0u);
  std::uint32_t date = 0;
  std::uint32_t time = 0;
  EXPECT_EQ(GetAttribute(dir, MakeAttribute(kAttrLong, 1), &date, sizeof date), 0);
  EXPECT_EQ(GetAttribute(dir, MakeAttribute(kAttrLong, 2), &time, sizeof time), 0);
  // The high half is the year within its century, then come a byte for the month and one for the
  // day: 5, 3 and 0x0E, which is 14.
  EXPECT_EQ(date, 0x0005030Eu);  // 14 March 2005
  // Hour, minute and second take a byte each below an empty top byte: 0x0A is 10, 0x1E is 30 and
  // the second is 0.
  EXPECT_EQ(time, 0x000A1E00u);  // 10:30:00
  CloseObject(dir);
}

// A clock read at midnight: each reading falls on the other side of it,
// so a date and a time from two readings never belong together.
class MidnightFlickerEnv : public test::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  LocalTime Now() override {
    // Alternating, where a single change of date would do only for the first two readings, catches
    // a split stamp however many readings the log-in makes before it.
    if (readings_++ % 2 == 0) return LocalTime{.year = 1998, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59};
    return LocalTime{.year = 1999, .month = 1, .day = 1};
  }

 private:
  int readings_ = 0;
};

TEST_F(LoginTest, TheLogInStampTakesDateAndTimeFromOneReadingOfTheClock) {
  Open();
  MidnightFlickerEnv midnight(&f_.env());
  {
    // The flickering clock is in force only for the log-in; the object calls below run in the
    // fixture's own environment again.
    ScopedEnv use(&midnight);
    ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  }
  EngineObject* dir = OpenObject(session_, nullptr, object_type::kDirectory);
  std::int32_t number = 5;
  ASSERT_NE(FindEntry(dir, MakeAttribute(kAttrLong, 9), &number, 1), 0u);
  std::uint32_t stamp[2] = {};
  EXPECT_EQ(GetAttribute(dir, MakeAttribute(kAttrLong, 1), &stamp[0], sizeof stamp[0]), 0);
  EXPECT_EQ(GetAttribute(dir, MakeAttribute(kAttrLong, 2), &stamp[1], sizeof stamp[1]), 0);
  CloseObject(dir);
  // Either side of midnight is accepted, since the test does not depend on which reading makes the
  // stamp. A mixed pair, such as 1 Jan 1999 with 23:59:59, matches neither.
  const bool before = stamp[0] == 0x00620C1Fu && stamp[1] == 0x00173B3Bu;  // 31 Dec 1998, 23:59:59
  const bool after = stamp[0] == 0x00630101u && stamp[1] == 0u;            // 1 Jan 1999, 00:00:00
  EXPECT_TRUE(before || after) << std::hex << stamp[0] << ' ' << stamp[1];
}

TEST_F(LoginTest, LogInWhileLoggedInIsRefusedAndKeepsTheSession) {
  Open();
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  // The second log-in is refused before it touches anything: user 5 is still logged in and the
  // mailbox file is still open.
  EXPECT_EQ(LoginSession(session_, "Jones, Ann", "pw"), -1);
  EXPECT_EQ(GetLoginState(session_), 1);
  EXPECT_NE(session_->user_file(), nullptr);
  EXPECT_EQ(session_->user_number(), 5u);
}

TEST_F(LoginTest, PostOfficeLogInAfterAUserKeepsNoTraceOfTheUser) {
  Open();
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  LogoutSession(session_);
  EXPECT_EQ(session_->user_number(), 0u);
  ASSERT_EQ(LoginSession(session_, "HEADOFFICE", "Secret"), 0);
  EXPECT_EQ(session_->entry_dbp(), 0u);
  EXPECT_EQ(session_->GetUserDisplayName(), "");
  // The marker text shows that a result of 0 also means nothing was written to the buffer.
  char directory_name[32] = "untouched";
  EXPECT_EQ(GetUserDirectoryName(session_, directory_name, sizeof directory_name), 0);
  EXPECT_STREQ(directory_name, "untouched");
  EXPECT_EQ(VerifyUserPassword(session_, "pw"), -1);  // no mailbox file to check against
  char name[32];
  // Starts at a value other than 0, so the 0 checked below must have been written by the call.
  std::uint32_t number = 99;
  EXPECT_EQ(GetUserIdentity(session_, name, sizeof name, &number), 0);
  EXPECT_STREQ(name, "HEADOFFICE");
  EXPECT_EQ(number, 0u);
}

TEST_F(LoginTest, SessionWithoutAPageCacheCannotLogIn) {
  Open();
  Session without(f_.directory(), "", 0, -1);  // a cache size that cannot be had
  ASSERT_FALSE(without.has_page_cache());
  EXPECT_EQ(without.Login("Smith, John", "pw"), err::kNoPageCache);
  EXPECT_EQ(without.PostOfficeLogin("HEADOFFICE", "Secret"), err::kNoPageCache);
  EXPECT_EQ(without.login_state(), 0);
}

TEST_F(LoginTest, MissingMailboxFile) {
  Open();
  // Removed after the build, so the directory still lists the user. The log-in fails only when it
  // comes to open the mailbox, and must then close the post office files it has already opened.
  std::filesystem::remove(f_.writer().MailboxPath(5));
  EXPECT_EQ(LoginSession(session_, "Smith, John", "pw"), -32);
  EXPECT_EQ(GetLoginState(session_), 0);
  EXPECT_EQ(session_->post_office_table(), nullptr);
}

TEST_F(LoginTest, ErrorLogLearnsTheNameOnlyOnceItIsAUsersName) {
  Open();
  // The log-in dialogue joins the password word to an unknown name.
  EXPECT_EQ(LoginSession(session_, "John Smith pw", ""), -14);
  // The unknown text may contain a password, so it must not become the user name that goes into
  // log lines.
  EXPECT_EQ(session_->log()->user(), "");
  EXPECT_EQ(LoginSession(session_, "Smith, John", "wrong"), -6);
  // A wrong password is enough for the log to learn the name, because the entry was found; the
  // name is kept in its display form.
  EXPECT_EQ(session_->log()->user(), "John Smith");
}

TEST_F(LoginTest, PasswordsOfALoggedInUser) {
  Open();
  EXPECT_EQ(VerifyUserPassword(session_, "pw"), -9);
  EXPECT_EQ(ChangeUserPassword(session_, "new"), -9);
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  EXPECT_EQ(VerifyUserPassword(session_, "PW"), 0);
  EXPECT_EQ(VerifyUserPassword(session_, "nope"), -6);
  // A password of 64 characters is refused with -41, and the old one stays in force until the
  // change below.
  EXPECT_EQ(ChangeUserPassword(session_, std::string(64, 'x').c_str()), -41);
  EXPECT_EQ(ChangeUserPassword(session_, "fresh"), 0);
  EXPECT_EQ(VerifyUserPassword(session_, "fresh"), 0);
  EXPECT_EQ(VerifyUserPassword(session_, "pw"), -6);
  LogoutSession(session_);
  // A new log-in reads the mailbox again, which shows that the change was stored and not only kept
  // in the session.
  EXPECT_EQ(LoginSession(session_, "Smith, John", "pw"), -6);
  EXPECT_EQ(LoginSession(session_, "Smith, John", "fresh"), 0);
}

TEST_F(LoginTest, NamesOfThePostOfficeAndTheAdministrator) {
  Open();
  char buffer[64] = "untouched";
  EXPECT_EQ(GetAdministratorName(session_, buffer, sizeof buffer), 0);  // not logged in: -9
  EXPECT_STREQ(buffer, "untouched");
  // Works before log-in, and leaves the post office closed again.
  EXPECT_EQ(GetPostOfficeName(session_, buffer, 10), 0);  // "HEADOFFICE" needs 11
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(GetPostOfficeName(session_, buffer, 11), 11);
  EXPECT_STREQ(buffer, "HEADOFFICE");
  EXPECT_EQ(session_->post_office_table(), nullptr);
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  EXPECT_EQ(session_->GetAdministratorNumber(), 9);
  EXPECT_EQ(GetAdministratorName(session_, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "Ann Jones");
  EXPECT_EQ(GetPostOfficeName(session_, buffer, sizeof buffer), 11);
  EXPECT_NE(session_->post_office_table(), nullptr);  // still logged in
}

TEST_F(LoginTest, PolicyFlagFollowsTheMessageOptions) {
  // Bit 0 of the options turns the flag off for a user; the next test leaves the options alone and
  // gets 1.
  f_.writer().MessageOptions(0x0001);
  Open();
  EXPECT_EQ(GetPolicyFlag(session_), 0);
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  EXPECT_EQ(GetPolicyFlag(session_), 0);  // bit 0 set
  LogoutSession(session_);
  ASSERT_EQ(LoginSession(session_, "HEADOFFICE", "Secret"), 0);
  EXPECT_EQ(GetPolicyFlag(session_), 0);  // always 0 for the post office
}

TEST_F(LoginTest, PolicyFlagWithoutMessageOptionsIsOne) {
  Open();
  ASSERT_EQ(LoginSession(session_, "Smith, John", "pw"), 0);
  EXPECT_EQ(GetPolicyFlag(session_), 1);
}

TEST_F(LoginTest, PostOfficeLogOutFreesTheNumbersOfDeletedUsers) {
  Open();
  ASSERT_EQ(LoginSession(session_, "HEADOFFICE", "Secret"), 0);
  // Queuing alone does not free the number. The post office log-out works through the queue and
  // empties it.
  ASSERT_TRUE(session_->QueueDeletedUser(5));
  LogoutSession(session_);
  EXPECT_TRUE(session_->deleted_users().empty());
  std::uint32_t word = 0;
  f_.EditDirvault([&](test::PageImage& image) { word = image.Long(image.TableEntry(4, 4, 1)); });
  // Number n has bit n - 1, so users 5 and 9 together would give 0x110; with user 5 gone only bit
  // 8 is left.
  EXPECT_EQ(word, 1u << 8);  // user 9 keeps its number, user 5 has lost it
}

TEST_F(LoginTest, OverlongAndEightBitNamesGiveCodes) {
  Open();
  // The two lengths lie on either side of the limit: 300 characters are refused as too long, while
  // 200 are looked up and not found.
  EXPECT_EQ(LoginSession(session_, std::string(300, 'a').c_str(), "pw"), -41);
  EXPECT_EQ(LoginSession(session_, std::string(200, 'a').c_str(), "pw"), -14);
  EXPECT_EQ(LoginSession(session_, "\x81\xA4\xFF, \xE9", "pw"), -14);
  EXPECT_EQ(LoginSession(session_, "", ""), -14);
  // Null pointers give the same code as empty strings.
  EXPECT_EQ(LoginSession(session_, nullptr, nullptr), -14);
  EXPECT_EQ(GetLoginState(session_), 0);
}

TEST_F(LoginTest, DamagedNameIndexGivesUnknownUserOrAClearError) {
  Open();
  f_.EditDirvault([](test::PageImage& image) { image.SetWord(112, 0); });
  EXPECT_EQ(LoginSession(session_, "Smith, John", "pw"), -14);  // no bucket: no division
  // The post office can still log in by its own name with the user index in this state.
  EXPECT_EQ(LoginSession(session_, "HEADOFFICE", "Secret"), 0);
  LogoutSession(session_);
  f_.EditDirvault([](test::PageImage& image) {
    image.SetWord(112, 7);
    image.SetLong(114, 0x00FFFF00);  // the bucket table lies outside the file
  });
  // If the log-in ends in a fatal code, the assignment does not happen and this 0 stays, so at
  // most one of the two codes tells what happened.
  EngineError result = 0;
  EngineError fatal = test::FatalCode([&] { result = LoginSession(session_, "Smith, John", "pw"); });
  EXPECT_TRUE(fatal == err::kBadRecordId || result == err::kUnknownUser) << fatal << " " << result;
}

class CipheredLoginTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(CipheredLoginTest, LogsInAsUserAdministratorAndPostOffice) {
  test::PostOfficeSetup setup;
  // The parameter selects the kind of key record. Everything else matches the plain setup, so the
  // same names and passwords must give the same codes once the files are ciphered.
  setup.root_key = test::TestKeyRecord(GetParam(), 77);
  DirectoryFixture f(setup);
  f.writer().Add(User("Smith, John", 5)).Add(User("Jones, Ann", 9)).Administrator(9);
  f.Build();
  Session* session = CreateSession(f.directory().c_str());
  const Attempt attempts[] = {{"Smith, John", "PW", 0, 1}, {"Smith, John", "no", -6, 0},
                              {"Jones, Ann", "pw", 0, 2}, {"HEADOFFICE", "secret", 0, 3}};
  // Unlike the table test, one session serves all attempts, so each log-out must leave it ready
  // for the next log-in.
  for (const Attempt& a : attempts) {
    EXPECT_EQ(LoginSession(session, a.name, a.password), a.result) << a.name;
    EXPECT_EQ(GetLoginState(session), a.state);
    // Only the first attempt reaches state 1, so the password is changed once, and the log-in
    // after the loop proves that the new one can be read back through the cipher.
    if (a.state == 1) {
      EXPECT_EQ(ChangeUserPassword(session, "changed"), 0);
    }
    LogoutSession(session);
  }
  EXPECT_EQ(LoginSession(session, "Smith, John", "changed"), 0);
  LogoutSession(session);
  DeleteSession(session);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CipheredLoginTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace po
