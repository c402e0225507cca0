// The translating engine calls on a built post office, with the machine on
// code page 437 and the application on 850.

#include "vim/engine_wrappers.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/flat/owned_object.h"
#include "tests/support/directory_fixture.h"
#include "tests/support/list_builder.h"
#include "vim/charset.h"

namespace po::vim {
namespace {

using test::EntryValues;

// Calls the translating forms of the engine functions with texts in code page 850 while the
// machine's set is 437, and compares the results with what the plain functions store and find.
// Texts passed in lie in write-protected pages, so a wrapper that translated in place would crash
// the test instead of passing unseen. The fixture sets both character sets before a test and puts
// the old ones back after it.
constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

struct SessionCloser {
  // Runs for sessions that never logged in as well, as in the last test. The log out needs the
  // session, so it comes before the delete.
  void operator()(Session* session) const {
    LogoutSession(session);
    DeleteSession(session);
  }
};
using SessionHandle = std::unique_ptr<Session, SessionCloser>;

// A page of its own that holds a text and cannot be written.
class ReadOnlyText {
 public:
  // The page has to be writable while the text is copied in and is protected only afterwards. The
  // text and its ending zero must fit in one page.
  explicit ReadOnlyText(const std::string& text) : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    page_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::memcpy(page_, text.c_str(), text.size() + 1);
    mprotect(page_, size_, PROT_READ);
  }
  ~ReadOnlyText() { munmap(page_, size_); }
  const char* get() const { return static_cast<const char*>(page_); }

 private:
  std::size_t size_;
  void* page_;
};

class EngineWrappersTest : public ::testing::Test {
 protected:
  // The character sets are set without naming a session, so they outlive the fixture; the old
  // values are kept here for the destructor.
  EngineWrappersTest() : machine_(MachineCharset()), current_(CurrentCharset()) {
    EntryValues ann;
    ann.name = "Brown, Ann";
    ann.number = 1;
    fixture_.writer().Add(ann).Administrator(1);
    fixture_.Build();
    SetMachineCharset(kCharset437);
    SetCurrentCharset(kCharset850);
  }
  ~EngineWrappersTest() override {
    SetMachineCharset(machine_);
    SetCurrentCharset(current_);
  }

  SessionHandle NewSession() { return SessionHandle(CreateSession(fixture_.directory().c_str())); }

  test::DirectoryFixture fixture_;
  std::int32_t machine_;
  std::int32_t current_;
};

TEST_F(EngineWrappersTest, LogInTakesANameAndPasswordInReadOnlyMemory) {
  ReadOnlyText name("Ann Brown");
  ReadOnlyText password("pw");
  SessionHandle session = NewSession();
  EXPECT_EQ(LoginSessionTranslated(session.get(), name.get(), password.get()), 0);
  EXPECT_STREQ(name.get(), "Ann Brown");
  ReadOnlyText wrong("pX");
  // A wrong password leaves the session usable: the right one is accepted straight after.
  EXPECT_EQ(VerifyUserPasswordTranslated(session.get(), wrong.get()), err::kWrongPassword);
  EXPECT_EQ(VerifyUserPasswordTranslated(session.get(), password.get()), 0);
}

TEST_F(EngineWrappersTest, ANameGoesTranslatedFromACopyAndComesBackTranslated) {
  SessionHandle session = NewSession();
  ASSERT_EQ(LoginSessionTranslated(session.get(), "Ann Brown", "pw"), 0);
  // Declared after the session and so destroyed before it.
  OwnedObject folders(OpenObject(session.get(), nullptr, object_type::kFolders));
  // The application's cent sign (0xBD in 850) and o with stroke (0x9B in
  // 850, not in 437).
  ReadOnlyText title("Caf\xBD \x9B");
  ASSERT_EQ(AddNamedEntryTranslated(folders.get(), title.get()), 0);
  EXPECT_STREQ(title.get(), "Caf\xBD \x9B");

  // The plain search sees the stored bytes: the cent sign went from 0xBD to 0x9B, and the o with
  // stroke, which 437 lacks, became 0xFF.
  ASSERT_NE(FindEntry(folders.get(), kTitle, "Caf\x9B \xFF", find_mode::kExact), 0u);  // stored in 437
  char stored[32] = {};
  ASSERT_EQ(GetAttribute(folders.get(), kTitle, stored, sizeof stored), 0);
  EXPECT_STREQ(stored, "Caf\x9B \xFF");
  char shown[32] = {};
  ASSERT_EQ(GetAttributeTranslated(folders.get(), kTitle, shown, sizeof shown), 0);
  EXPECT_STREQ(shown, "Caf\xBD \xFF");  // the lost byte stays lost

  // The earlier search left the object on the found entry, so it is moved back before searching
  // again.
  FirstEntry(folders.get());
  // The title is found although a letter was lost, because the search text loses it in the same
  // way.
  EXPECT_NE(FindEntryTranslated(folders.get(), kTitle, title.get(), find_mode::kExact), 0u);
  EXPECT_STREQ(title.get(), "Caf\xBD \x9B");
}

TEST_F(EngineWrappersTest, NamesFromTheEngineArriveInTheApplicationsCharacterSet) {
  SessionHandle session = NewSession();
  char name[64] = {};
  int n = GetPostOfficeNameTranslated(session.get(), name, sizeof name);
  // Ten letters and the ending zero.
  EXPECT_EQ(n, 11);
  EXPECT_STREQ(name, "HEADOFFICE");
  char small[4] = {'a', 'b', 'c', 'd'};
  // Four bytes cannot hold the eleven, so the result is 0 and the buffer keeps its first byte.
  EXPECT_EQ(GetPostOfficeNameTranslated(session.get(), small, sizeof small), 0);
  EXPECT_EQ(small[0], 'a');
}

}  // namespace
}  // namespace po::vim
