// The general and session calls on a builder post office: capabilities,
// opening sessions in their order of checks, the log-in results, the
// post-office variants, entity names, the administrator, the password
// change, the status texts and initialisation without vimmsg.ri.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/engine_error_text.h"
#include "engine/base/engine_profile.h"
#include "engine/session/login_state.h"
#include "tests/support/program_directory_env.h"
#include "tests/support/temp_dir.h"
#include "tests/vim/vim_session_fixture.h"
#include "vim/charset.h"
#include "vim/library_state.h"
#include "vim/message_reference.h"
#include "vim/vim_status.h"

namespace po::vim {
namespace {

TEST_F(VimSessionTest, QueryCapabilityAnswersItsTable) {
  struct Case {
    std::uint32_t selector;
    std::uint16_t size;
    VimStatus status;
    int width;  // of the answer: 2 or 4 bytes
    std::uint32_t value;
  };
  // More room than the answer needs is accepted, as with 99 and 106; less is refused with 5.
  // Unknown selectors give 12. 0x10005 has 5 in its low word, so it would be answered if the
  // selector were cut to 16 bits.
  const Case cases[] = {
      {5, 2, 0, 2, 1},       {69, 2, 0, 2, 1},      {3, 2, 0, 2, 0},       {99, 4, 0, 2, 0},
      {7, 4, 0, 4, 61},      {270, 4, 0, 4, 61},    {31, 4, 0, 4, 96},     {46, 4, 0, 4, 60},
      {47, 4, 0, 4, 20480},  {48, 4, 0, 4, 0},      {80, 4, 0, 4, 95},     {105, 4, 0, 4, 95},
      {106, 8, 0, 4, 100},   {271, 4, 0, 4, 11},    {272, 4, 0, 4, 200},   {5, 1, St(5), 0, 0},
      {47, 2, St(5), 0, 0},  {1000, 4, St(12), 0, 0}, {0x10005, 4, St(12), 0, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t buffer[8];
    // Fills the buffer with a value that marks untouched bytes, for the two checks that nothing is
    // written on a refusal or past the answer.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(VIMQueryCapability(c.selector, c.size, buffer), c.status) << c.selector;
    if (c.status != 0) {
      EXPECT_EQ(buffer[0], 0xEE) << c.selector << ": a refusal writes nothing";
      continue;
    }
    std::uint32_t value = 0;
    if (c.width == 2) {
      std::uint16_t word = 0;
      std::memcpy(&word, buffer, 2);
      value = word;
    } else {
      std::memcpy(&value, buffer, 4);
    }
    EXPECT_EQ(value, c.value) << c.selector;
    // Eight bytes of buffer leave a marked byte behind even the widest answer: index 2 after a
    // word, index 4 after a double word.
    EXPECT_EQ(buffer[c.width], 0xEE) << c.selector << ": the answer's width is written, no more";
  }
  EXPECT_EQ(VIMQueryCapability(5, 2, nullptr), St(5));

  const std::string name = "TARNWICK";
  std::vector<char> text(name.size() + 1, 'x');
  // The name has 8 characters and needs 9 bytes with its zero. Room for 8 gives status 6, not the
  // 5 that a number with too little room gets, and the name is not delivered in part.
  EXPECT_EQ(VIMQueryCapability(72, static_cast<std::uint16_t>(name.size()), text.data()), St(6));
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(VIMQueryCapability(72, static_cast<std::uint16_t>(text.size()), text.data()), 0u);
  EXPECT_EQ(std::string(text.data()), name);
}

TEST_F(VimSessionTest, DefaultSessionInfoIsEmptyAndNeverWritesIntoNoRoom) {
  char path_text[4] = "abc";
  char name_text[4] = "abc";
  EXPECT_EQ(VIMGetDefaultSessionInfo(4, nullptr, 4, name_text), St(5));
  EXPECT_EQ(VIMGetDefaultSessionInfo(4, path_text, 4, nullptr), St(5));
  // A null pointer gives 5 and a size of 0 gives 6. In both cases the other buffer stays as it was
  // too, so the arguments are checked before either text is written.
  EXPECT_EQ(VIMGetDefaultSessionInfo(0, path_text, 4, name_text), St(6));
  EXPECT_EQ(VIMGetDefaultSessionInfo(4, path_text, 0, name_text), St(6));
  EXPECT_STREQ(path_text, "abc");
  EXPECT_STREQ(name_text, "abc");
  // One byte is enough, since an empty text is just its zero.
  EXPECT_EQ(VIMGetDefaultSessionInfo(1, path_text, 1, name_text), 0u);
  EXPECT_STREQ(path_text, "");
  EXPECT_STREQ(name_text, "");
}

TEST_F(VimSessionTest, OpenSessionChecksItsArgumentsInOrder) {
  struct Case {
    const char* path;
    const char* name;
    const char* password;
    std::uint32_t version;
    std::uint32_t charset;
    VimStatus status;
  };
  const char* p = path();
  // The first row has null arguments as well as a wrong version and must answer for the version. A
  // name without a password gives 23, while a missing path or name gives 3. 0x10011 is 17 in its
  // low word, so the character set is compared at full width.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 101, 17, St(26)},  // the version before anything else
      {p, "Ann Brown", nullptr, 100, 17, St(23)},
      {p, nullptr, "pw", 100, 17, St(3)},
      {nullptr, "Ann Brown", "pw", 100, 17, St(3)},
      {nullptr, nullptr, nullptr, 100, 17, St(3)},
      {p, "Ann Brown", "pw", 100, 19, St(12)},
      {p, "Ann Brown", "pw", 100, 0x10011, St(12)},
  };
  for (const Case& c : cases) {
    // A value that could pass for a handle, so that the check below proves it was cleared by the
    // refusal.
    VimHandle session = 0x1234;
    EXPECT_EQ(VIMOpenSession(c.path, c.name, c.password, c.version, c.charset, &session), c.status)
        << (c.name ? c.name : "(null)") << " " << c.version << " " << c.charset;
    EXPECT_EQ(session, VIM_NO_HANDLE);
  }
  EXPECT_EQ(VIMOpenSession(p, "Ann Brown", "pw", 100, 17, nullptr), St(5));
  EXPECT_EQ(OpenSessions().Default(), VIM_NO_HANDLE) << "no refused session is left open";
}

TEST_F(VimSessionTest, OpenSessionAnswersTheLogInResult) {
  test::TempDir nowhere;
  // A path inside an empty temporary directory, so it is certain not to exist.
  const std::string missing = nowhere.path() + "/nothing";
  struct Case {
    std::string path;
    const char* name;
    const char* password;
    VimStatus status;
  };
  // Each row expects two codes: the VIM status and, as the second argument of St, the engine's own
  // error behind it.
  const Case cases[] = {
      {missing, "Ann Brown", "pw", St(22, err::kCantOpenDatabase)},
      {path(), "Nobody Here", "pw", St(1, err::kUnknownUser)},
      {path(), "Ann Brown", "wrong", St(11, err::kWrongPassword)},
      // An empty password is a value, not a missing one.
      {path(), "Ann Brown", "", St(11, err::kWrongPassword)},
  };
  for (const Case& c : cases) {
    VimHandle session = 0x1234;
    EXPECT_EQ(VIMOpenSession(c.path.c_str(), c.name, c.password, kVersion, kCodePage437, &session), c.status)
        << c.name << " " << c.password;
    EXPECT_EQ(session, VIM_NO_HANDLE);
  }
  EXPECT_EQ(OpenSessions().Default(), VIM_NO_HANDLE);

  VimHandle user = Open("Ann Brown", "pw");
  EXPECT_EQ(GetLoginState(SessionOf(user)->engine_session()), login_state::kUser);
  // An ordinary log-in leaves the flag off; OpenSessionAsPostOffice, tried further down, turns it
  // on.
  EXPECT_FALSE(SessionOf(user)->post_office_flag());
  EXPECT_EQ(VIMCloseSession(user), 0u);
}

TEST_F(VimSessionTest, ThePostOfficesOwnNameLogsInWithoutThePostOfficeFlag) {
  VimHandle session = Open("HEADOFFICE", "Secret");
  VimSession* object = SessionOf(session);
  ASSERT_NE(object, nullptr);
  // The engine's login state and the session's flag are separate things: the name makes this a
  // post-office log-in to the engine, but the flag depends on which call opened the session.
  EXPECT_EQ(GetLoginState(object->engine_session()), login_state::kPostOffice);
  EXPECT_FALSE(object->post_office_flag());
  EXPECT_EQ(EntityName(session), "HEADOFFICE");
  EXPECT_EQ(VIMCloseSession(session), 0u);
}

TEST_F(VimSessionTest, OpenSessionAsPostOfficeTakesOnlyAPostOfficeEntry) {
  VimHandle session = 0x1234;
  // The password is right here and the answer is 15; with a wrong one, below, it is 11. The log-in
  // is therefore tried before the kind of entry is looked at, and the session it made has to be
  // taken down again.
  EXPECT_EQ(VIMOpenSessionAsPostOffice(path(), "Ann Brown", "pw", kVersion, kCodePage437, &session), St(15));
  EXPECT_EQ(session, VIM_NO_HANDLE);
  EXPECT_EQ(OpenSessions().Default(), VIM_NO_HANDLE) << "nothing is left open";
  VimAddress name{};
  // Asks for the default session's name to confirm from outside that none is left: 18 means that
  // no session is open.
  EXPECT_EQ(VIMGetEntityName(VIM_NO_HANDLE, &name), St(18));

  EXPECT_EQ(VIMOpenSessionAsPostOffice(path(), "Ann Brown", "bad", kVersion, kCodePage437, &session),
            St(11, err::kWrongPassword));
  EXPECT_EQ(VIMOpenSessionAsPostOffice(path(), "FAROFFICE", "farpw", kVersion, kCodePage437, &session), 0u);
  ASSERT_NE(SessionOf(session), nullptr);
  EXPECT_TRUE(SessionOf(session)->post_office_flag());
  EXPECT_EQ(OpenSessions().Default(), session);
  EXPECT_EQ(VIMCloseSession(session), 0u);
}

TEST_F(VimSessionTest, EntityNameWithoutASessionIsTheFirstOpenOnes) {
  VimAddress name{};
  EXPECT_EQ(VIMGetEntityName(VIM_NO_HANDLE, &name), St(18));
  VimHandle first = Open("HEADOFFICE", "Secret");
  VimHandle second = Open("Ann Brown", "pw");
  // The session opened first answers, although a later one is open too.
  EXPECT_EQ(EntityName(VIM_NO_HANDLE), "HEADOFFICE");
  EXPECT_EQ(VIMGetEntityName(first, nullptr), St(5));
  // A handle that was never given out is refused with 10 and does not fall back to the default
  // session, as the empty handle does.
  EXPECT_EQ(VIMGetEntityName(0x7FFF0001u, &name), St(10));
  EXPECT_EQ(VIMCloseSession(second), 0u);
  EXPECT_EQ(VIMCloseSession(first), 0u);
}

TEST_F(VimSessionTest, EntityNameOfAUserIsTheAuthorOfANewMessage) {
  VimHandle user = Open("Ann Brown", "pw");
  VimAddress name{};
  VimStatus result = VIMGetEntityName(user, &name);
  // Status 8 skips the test; any other failure still fails it in the next check.
  if (result == St(8)) GTEST_SKIP() << "the message layer is not in this build";
  EXPECT_EQ(result, 0u);
  EXPECT_STREQ(name.address, "Ann Brown");
  EXPECT_EQ(VIMCloseSession(user), 0u);
}

TEST_F(VimSessionTest, SessionAttributesGiveTheAdministrator) {
  VimHandle user = Open("Ann Brown", "pw");
  VimAddress administrator{};
  VimAttrDesc item{2, sizeof administrator, &administrator};
  EXPECT_EQ(VIMGetSessionAttributes(user, 1, &item), 0u);
  EXPECT_EQ(administrator.kind, 11);
  EXPECT_STREQ(administrator.type, "");
  EXPECT_STREQ(administrator.address, "John Smith");

  struct Case {
    VimAttrDesc desc;
    VimStatus status;
  };
  // An unknown selector, one byte too little room, and no place for the answer, each with the
  // other fields valid, so that every row meets a single refusal.
  Case cases[] = {
      {{3, sizeof administrator, &administrator}, St(16)},
      {{2, sizeof administrator - 1, &administrator}, St(6)},
      {{2, sizeof administrator, nullptr}, St(5)},
  };
  for (Case& c : cases) EXPECT_EQ(VIMGetSessionAttributes(user, 1, &c.desc), c.status) << c.desc.selector;
  EXPECT_EQ(VIMGetSessionAttributes(user, 1, nullptr), St(5));
  // With a count of 0 the null array is never looked at, so the call succeeds; with a count of 1,
  // just above, it is refused.
  EXPECT_EQ(VIMGetSessionAttributes(user, 0, nullptr), 0u);
  // The user's session is still open here, yet the empty handle is refused: unlike
  // VIMGetEntityName, this call does not turn to the default session.
  EXPECT_EQ(VIMGetSessionAttributes(VIM_NO_HANDLE, 1, &item), St(10));
  EXPECT_EQ(VIMCloseSession(user), 0u);
}

TEST_F(VimSessionTest, SessionAttributesChangeAUsersPasswordOnly) {
  VimHandle post_office = Open("HEADOFFICE", "Secret");
  char new_password[] = "fresh";
  VimAttrDesc item{275, sizeof new_password, new_password};
  // The request is well formed, since the same descriptor succeeds for a user below; it is the
  // kind of session that is refused.
  EXPECT_EQ(VIMSetSessionAttributes(post_office, 1, &item), St(10, err::kPermissionDenied));

  VimHandle user = Open("Ann Brown", "pw");
  // Four bytes without a zero among them: the password must end within the size given, or the call
  // answers 5.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  char long_password[70];
  // 69 characters and a zero, properly terminated, so the length alone is what gets this one
  // refused.
  std::memset(long_password, 'x', sizeof long_password - 1);
  long_password[sizeof long_password - 1] = 0;
  struct Case {
    VimAttrDesc desc;
    VimStatus status;
  };
  const Case cases[] = {
      {{276, sizeof new_password, new_password}, St(16)},
      {{275, sizeof unterminated, unterminated}, St(5)},
      {{275, sizeof long_password, long_password}, St(5)},
      {{275, 6, nullptr}, St(5)},
  };
  for (const Case& c : cases) EXPECT_EQ(VIMSetSessionAttributes(user, 1, &c.desc), c.status) << c.desc.selector;
  EXPECT_EQ(VIMSetSessionAttributes(user, 1, nullptr), St(5));
  EXPECT_EQ(VIMSetSessionAttributes(user, 0, nullptr), 0u);

  EXPECT_EQ(VIMSetSessionAttributes(user, 1, &item), 0u);
  EXPECT_EQ(VIMCloseSession(user), 0u);
  VimHandle again = VIM_NO_HANDLE;
  // Opening again is what proves the change: the old password must fail and the new one must work.
  EXPECT_EQ(VIMOpenSession(path(), "Ann Brown", "pw", kVersion, kCodePage437, &again), St(11, err::kWrongPassword));
  again = Open("Ann Brown", "fresh");
  EXPECT_EQ(VIMCloseSession(again), 0u);
  EXPECT_EQ(VIMCloseSession(post_office), 0u);
}

TEST_F(VimSessionTest, StatusTextsAreCutWithTheirZero) {
  // Carries a status code and an engine code, so that both of the call's texts have something to
  // say.
  const VimStatus fatal = St(2, err::kInvalidSession);
  char text[80];
  char extended[80];
  EXPECT_EQ(VIMStatusText(fatal, sizeof text, text, sizeof extended, extended), 0u);
  EXPECT_STREQ(text, "fatal error");
  EXPECT_EQ(std::string(extended), EngineErrorText(err::kInvalidSession));

  char short_text[6];
  std::memset(short_text, 'x', sizeof short_text);
  EXPECT_EQ(VIMStatusText(fatal, sizeof short_text, short_text, 0, nullptr), 0u);
  // The size includes the zero: 6 bytes take "fatal" and its end out of "fatal error". Building
  // the string with a length of 6 makes the zero part of the comparison.
  EXPECT_EQ(std::string(short_text, sizeof short_text), std::string("fatal\0", 6));

  char filled[16];
  std::memset(filled, 'x', sizeof filled);
  // The second text has a valid pointer but a size of 0, so its first byte must keep the x.
  EXPECT_EQ(VIMStatusText(St(10), 4, filled, 0, filled + 8), 0u);
  EXPECT_EQ(std::string(filled, 8), std::string("inv\0xxxx", 8)) << "size 4 writes 4 bytes, size 0 none";
  EXPECT_EQ(filled[8], 'x');

  // Codes without a text give the empty text, never another entry's.
  const VimStatus no_text[] = {St(28), St(30), St(300), MakeVimStatus(0, 5), MakeVimStatus(0, -52)};
  for (VimStatus s : no_text) {
    std::memset(text, 'x', sizeof text);
    std::memset(extended, 'x', sizeof extended);
    EXPECT_EQ(VIMStatusText(s, sizeof text, text, sizeof extended, extended), 0u);
    // Each value lacks a text on one side only, so just that side is checked; a status of 0 with
    // an unknown engine code still has its ordinary text.
    if (VimStatusCode(s) > 27) {
      EXPECT_STREQ(text, "") << std::hex << s;
    }
    if (VimEngineCode(s) != 0) {
      EXPECT_STREQ(extended, "") << std::hex << s;
    }
  }

  EXPECT_EQ(VIMTerminate(), 0u);
  // The texts go away with the library's state, so even a status that had a text before now
  // answers 1. A second VIMTerminate still succeeds.
  EXPECT_EQ(VIMStatusText(fatal, sizeof text, text, sizeof extended, extended), St(1));
  EXPECT_EQ(VIMTerminate(), 0u);
}

TEST_F(VimSessionTest, WithoutTheResourceFileTheLibraryRunsOnItsDefaults) {
  // Clears what the fixture's initialisation loaded, so that no earlier resources can answer for
  // the missing file.
  ResetLibraryState();
  test::TempDir empty;
  test::ProgramDirectoryEnv env(CurrentEnv(), empty.path() + "/", 850);
  // Holds the address of env, so it must be declared after it and be destroyed first.
  ScopedEnv scoped(&env);
  // Status 22 reports the missing file, but the library can be used afterwards: the name and the
  // log-in work below, and only the status texts are refused.
  EXPECT_EQ(VIMInitialize(), St(22));
  // The machine's character set is known all the same.
  EXPECT_EQ(MachineCharset(), kCharset850);
  char name[16];
  EXPECT_EQ(VIMQueryCapability(72, sizeof name, name), 0u);
  EXPECT_STREQ(name, "TARNWICK");
  char text[8];
  EXPECT_EQ(VIMStatusText(0, sizeof text, text, 0, nullptr), St(1));
  VimHandle session = Open("Ann Brown", "pw");
  EXPECT_EQ(VIMCloseSession(session), 0u);
}

TEST_F(VimSessionTest, InitializeSelectsTheVimEngine) {
  // Starts from another profile, so that finding kVim afterwards is due to VIMInitialize and not
  // to the fixture.
  SetEngineProfile(EngineProfile::kTools);
  EXPECT_EQ(VIMInitialize(), 0u);
  EXPECT_EQ(CurrentEngineProfile(), EngineProfile::kVim);
  EXPECT_EQ(MaxFileNameLength(), 79);
}

TEST_F(VimSessionTest, InitializeRefusesAnUnknownCodePageAndAnEngineOfAnotherLevel) {
  {
    test::ProgramDirectoryEnv env(CurrentEnv(), CurrentEnv()->ProgramDirectory(), 852);
    ScopedEnv scoped(&env);
    EXPECT_EQ(VIMInitialize(), St(1));
    // A code page that is not known leaves the character set at 0 instead of keeping the one from
    // before.
    EXPECT_EQ(MachineCharset(), 0);
  }
  // Outside the block the former environment is back, and initialising again recovers fully from
  // the failure.
  EXPECT_EQ(VIMInitialize(), 0u);
  EXPECT_EQ(MachineCharset(), kCharset437);

  // The source of the level is shared by the whole process, so the previous one is kept and put
  // back at the end.
  ApiLevelSource previous = SetApiLevelSource([] { return 200; });
  EXPECT_EQ(VIMInitialize(), St(1, err::kVersionMismatch));
  VimHandle session = 0x1234;
  // Opening a session checks the level again for itself. The engine code is the same as above, but
  // the VIM status is 9 here and 1 from VIMInitialize.
  EXPECT_EQ(VIMOpenSession(path(), "Ann Brown", "pw", kVersion, kCodePage437, &session),
            St(9, err::kVersionMismatch));
  EXPECT_EQ(session, VIM_NO_HANDLE);
  SetApiLevelSource(previous);
}

TEST_F(VimSessionTest, ANameInCodePage850LogsInAsTheUserStoredIn437) {
  ASSERT_EQ(MachineCharset(), kCharset437);
  // 0xBD is the cent sign in code page 850 and is converted to 437's 0x9B before the user is
  // looked up.
  VimHandle session = Open("Cent\xBD", "pw", kCharset850);
  EXPECT_EQ(GetLoginState(SessionOf(session)->engine_session()), login_state::kUser);
  EXPECT_EQ(VIMCloseSession(session), 0u);
  VimHandle refused = VIM_NO_HANDLE;
  // Under 437 the same byte is a different character and is not converted, so no user of that name
  // is found.
  EXPECT_EQ(VIMOpenSession(path(), "Cent\xBD", "pw", kVersion, kCodePage437, &refused), St(1, err::kUnknownUser));
}

}  // namespace
}  // namespace po::vim
