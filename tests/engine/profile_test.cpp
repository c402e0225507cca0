// The profile records and the password policy on built post offices: the
// Security object's attributes, the flat profile calls and their
// refusals, and a policy changed and read back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/flat/flat_api.h"
#include "tests/support/fatal_code.h"
#include "tests/support/directory_fixture.h"

namespace po {
namespace {

using test::DirectoryFixture;
using test::EntryValues;
using test::PolicyValues;

// As a 16-bit value this is -254. Plain type 2 has the same low byte but reads the mailbox file,
// so the two must not be mixed up.
constexpr int kPostOfficePolicy = 0xFF02;  // a negative 16-bit type: dirvault's record 2
// The tests ask for 1, 2, 4, 8 and 16, one value at a time; the combination 3 is refused.
constexpr AttributeCode Policy(std::uint32_t n) { return MakeAttribute(0x3000, n); }

class ProfileTest : public ::testing::Test {
 protected:
  // Nothing is built yet: the entries only wait in the writer, so a test can still add a policy or
  // options before its first LogIn.
  ProfileTest() {
    EntryValues john;
    john.name = "Smith, John";
    john.number = 5;
    john.mailbox_policy_lifetime = 12;
    EntryValues ann;
    ann.name = "Jones, Ann";
    ann.number = 9;
    f_.writer().Add(john).Add(ann).Administrator(9);
  }
  ~ProfileTest() override { DeleteSession(session_); }

  // The first call builds the post office and creates the session; later calls keep both and only
  // change who is logged in. Settings given to the writer after the first call therefore do not
  // reach the files.
  void LogIn(const char* name, const char* password = "pw") {
    if (session_ == nullptr) {
      f_.Build();
      session_ = CreateSession(f_.directory().c_str());
    }
    LogoutSession(session_);
    EngineError result = LoginSession(session_, name, password);
    // A password that has to be changed still counts as logged in, since some tests set a password
    // lifetime.
    ASSERT_TRUE(result == 0 || result == err::kMustChangePassword) << result;
  }

  // Gives 0xFFFF when the attribute is refused. A result of 0xEEEE would mean that the call
  // reported success without writing a value.
  std::uint16_t SecurityWord(AttributeCode code) {
    EngineObject* security = OpenObject(session_, nullptr, object_type::kSecurity);
    std::uint16_t value = 0xEEEE;
    EngineError result = GetAttribute(security, code, &value, sizeof value);
    CloseObject(security);
    return result == 0 ? value : 0xFFFF;
  }

  // Uses the same marks as SecurityWord, but 0xFFFF can also be a stored -1, so a test that
  // expects it has to know which of the two it means.
  std::uint16_t ProfileWord(int type, int part) {
    std::uint16_t value = 0xEEEE;
    return GetProfile(session_, type, part, &value) == 0 ? value : 0xFFFF;
  }

  DirectoryFixture f_;
  Session* session_ = nullptr;
};

TEST_F(ProfileTest, WithoutProfileRecordsThePolicyReadsAsZero) {
  LogIn("Smith, John");
  EXPECT_EQ(SecurityWord(Policy(1)), 1);
  EXPECT_EQ(SecurityWord(Policy(2)), 0);
  // The answer is the stored value plus one: nothing stored gives 1, and 5 in the next test gives
  // 6.
  EXPECT_EQ(SecurityWord(Policy(4)), 1);
  EXPECT_EQ(SecurityWord(Policy(8)), 0);
  EXPECT_EQ(SecurityWord(Policy(16)), 0);
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 4), 0xFFFF);  // no record: -1
  std::array<std::uint8_t, 54> head{};
  EXPECT_EQ(GetProfile(session_, 0xFF00, 0, head.data()), -1);
}

TEST_F(ProfileTest, SecurityAnswersThePolicy) {
  PolicyValues policy;
  policy.flags = 0x0006;
  policy.min_length_less_one = 5;
  policy.lifetime_days = 30;
  policy.allowed_failures = 3;
  f_.writer().Policy(policy);
  LogIn("Smith, John", "pw");
  // Flags of 0x0006 turn this answer from 1 to 0 and the next from 0 to 4, compared with a post
  // office that has no policy record.
  EXPECT_EQ(SecurityWord(Policy(1)), 0);
  EXPECT_EQ(SecurityWord(Policy(2)), 4);
  EXPECT_EQ(SecurityWord(Policy(4)), 6);
  EXPECT_EQ(SecurityWord(Policy(8)), 30);
  EXPECT_EQ(SecurityWord(Policy(16)), 3);
  EXPECT_EQ(SecurityWord(Policy(3)), 0xFFFF);
  EXPECT_EQ(SecurityWord(MakeAttribute(kAttrWord, 4)), 0xFFFF);
  EngineObject* security = OpenObject(session_, nullptr, object_type::kSecurity);
  EXPECT_EQ(GetObjectType(security), 0);
  EXPECT_EQ(FirstEntry(security), 0u);
  // The Security object only answers questions; changes to the policy go through SetProfile.
  EXPECT_EQ(SetAttribute(security, Policy(8), "x"), -1);
  EXPECT_EQ(DeleteEntry(security), -1);
  CloseObject(security);
}

TEST_F(ProfileTest, FlatCallsReadTheRecordsOfBothFiles) {
  PolicyValues policy;
  policy.min_length_less_one = -1;
  policy.lifetime_days = 30;
  policy.allowed_failures = 3;
  f_.writer().Policy(policy).MessageOptions(0x0001);
  LogIn("Smith, John");
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 3), 0xFFFF);  // -1 stored as a word
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 4), 30);
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 5), 3);
  // The same record number without the high byte gives John's own lifetime of 12, not the post
  // office's 30.
  EXPECT_EQ(ProfileWord(2, 4), 12);  // the mailbox file's own record
  std::array<std::uint8_t, 18> whole{};
  // Part 0 copies the whole record. The call takes no buffer size, so the caller must provide room
  // for the full record of the type it asks for.
  ASSERT_EQ(GetProfile(session_, kPostOfficePolicy, 0, whole.data()), 0);
  EXPECT_EQ(whole[6], 30);
  std::array<std::uint8_t, 14> options{};
  ASSERT_EQ(GetProfile(session_, 0xFF03, 0, options.data()), 0);
  EXPECT_EQ(options[4], 1);
  // The call reports success and leaves the value alone, so a result of 0 does not by itself mean
  // that something was delivered.
  std::uint16_t untouched = 0x1234;
  EXPECT_EQ(GetProfile(session_, 0xFF03, 4, &untouched), 0);  // parts 3-5 are the policy's only
  EXPECT_EQ(untouched, 0x1234);
  EXPECT_EQ(GetProfile(session_, 0xFF07, 0, whole.data()), -1);
  // Record 3 exists in dirvault, as read above, but not in the mailbox file; each file is searched
  // on its own.
  EXPECT_EQ(GetProfile(session_, 3, 0, whole.data()), -1);
}

TEST_F(ProfileTest, ChangingThePolicyNeedsTheAdministratorOrThePostOffice) {
  PolicyValues policy;
  policy.lifetime_days = 30;
  f_.writer().Policy(policy);
  LogIn("Smith, John");
  std::uint16_t lifetime = 45;
  EXPECT_EQ(SetProfile(session_, kPostOfficePolicy, 4, &lifetime), err::kPermissionDenied);
  // Reading the value again shows that the refused change was not stored either.
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 4), 30);
  // A user's own mailbox records stay the user's.
  std::uint16_t own = 20;
  EXPECT_EQ(SetProfile(session_, 2, 4, &own), 0);
  EXPECT_EQ(ProfileWord(2, 4), 20);

  LogIn("Jones, Ann");  // the administrator
  EXPECT_EQ(SetProfile(session_, kPostOfficePolicy, 4, &lifetime), 0);
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 4), 45);
  // The Security object shows the new lifetime in the same session, without another log-in.
  EXPECT_EQ(SecurityWord(Policy(8)), 45);

  LogIn("HEADOFFICE", "Secret");
  std::array<std::uint8_t, 18> whole{};
  // Part 0 replaces the whole record, so it is read first and one byte is changed. The lifetime of
  // 45 set by the administrator survives this way, which the last log-in confirms.
  ASSERT_EQ(GetProfile(session_, kPostOfficePolicy, 0, whole.data()), 0);
  whole[8] = 4;  // allowed failures
  EXPECT_EQ(SetProfile(session_, kPostOfficePolicy, 0, whole.data()), 0);
  EXPECT_EQ(SetProfile(session_, 0xFF05, 0, whole.data()), -1);  // no record is created
  EXPECT_EQ(ProfileWord(2, 4), 0xFFFF);  // the post office has no mailbox file

  LogIn("Smith, John");  // a new log-in reads the changes from the disk
  EXPECT_EQ(SecurityWord(Policy(8)), 45);
  EXPECT_EQ(SecurityWord(Policy(16)), 4);
}

TEST_F(ProfileTest, ProfileCallsWithoutALogIn) {
  f_.Build();
  // The session is created directly because LogIn would also log someone in. A session without a
  // log-in and a null session give different errors.
  session_ = CreateSession(f_.directory().c_str());
  std::uint16_t value = 0;
  EXPECT_EQ(GetProfile(session_, kPostOfficePolicy, 4, &value), err::kNotLoggedIn);
  EXPECT_EQ(SetProfile(session_, kPostOfficePolicy, 4, &value), err::kNotLoggedIn);
  EXPECT_EQ(GetProfile(nullptr, kPostOfficePolicy, 4, &value), -1);
}

TEST_F(ProfileTest, LoopingProfileChainEnds) {
  PolicyValues policy;
  policy.lifetime_days = 30;
  f_.writer().Policy(policy);
  f_.Build();
  f_.EditDirvault([](test::PageImage& image) {
    std::uint32_t head = image.Long(70);
    // The first record's link to the next is read at offset 54, while the second record keeps its
    // own link at offset 0.
    std::uint32_t second = image.Long(head + 54);
    image.SetLong(second, second);  // the last record names itself
    // If the record were still the policy, a search would stop at it and never follow the link
    // that loops.
    image.SetWord(second + 4, 9);   // and no longer is the policy
  });
  session_ = CreateSession(f_.directory().c_str());
  // The log-in's policy read meets the loop: a clear engine error.
  EXPECT_EQ(test::FatalCode([&] { LoginSession(session_, "Smith, John", "pw"); }), err::kBadRecordId);
  // The flat profile calls walk the same chain and find no policy.
  LogoutSession(session_);
  // This log-in succeeds on the same damaged file, which lets the flat call below be tried on the
  // loop.
  ASSERT_EQ(LoginSession(session_, "HEADOFFICE", "Secret"), 0);
  EXPECT_EQ(ProfileWord(kPostOfficePolicy, 4), 0xFFFF);
}

}  // namespace
}  // namespace po
