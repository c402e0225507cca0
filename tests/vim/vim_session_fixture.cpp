/*
 * Sets up one post office for each test and logs in to it through the public VIM calls. The
 * constructor resets the library's state, builds the directory and only then initialises the
 * library; the destructor resets that state again. Open checks its own call and hands out a
 * session handle, which the other helpers turn into the session object or its entity name.
 */
#include "tests/vim/vim_session_fixture.h"

#include "engine/directory/directory_entry.h"
#include "vim/library_state.h"

namespace po::vim {
namespace {

test::EntryValues Entry(const char* name, std::int32_t number, std::uint16_t flags = 0, const char* password = "pw") {
  test::EntryValues e;
  e.name = name;
  e.number = number;
  e.flags = flags;
  e.password = password;
  return e;
}

}  // namespace

VimSessionTest::VimSessionTest() {
  ResetLibraryState();
  fixture_.writer()
      .Add(Entry("Smith, John", 1))
      .Add(Entry("Brown, Ann", 2))
      .Add(Entry("FAROFFICE", 3, entry_flag::kRemote | entry_flag::kPostOffice, "farpw"))
      .Add(Entry(kCentUser437, 4))
      .Administrator(1);
  fixture_.Build();
  EXPECT_EQ(VIMInitialize(), 0u);
}

VimSessionTest::~VimSessionTest() { ResetLibraryState(); }

VimHandle VimSessionTest::Open(const char* name, const char* password, std::uint32_t charset) {
  VimHandle session = VIM_NO_HANDLE;
  EXPECT_EQ(VIMOpenSession(path(), name, password, kVersion, charset, &session), 0u) << name;
  EXPECT_NE(session, VIM_NO_HANDLE);
  return session;
}

VimSession* VimSessionTest::SessionOf(VimHandle handle) {
  VimObject* object = Handles().Find(handle);
  // The handle table deals in general objects, so the kind is checked before the cast. An unknown
  // handle or one of another kind gives nullptr.
  return object != nullptr && object->Accepts(handle_kind::kSession) ? static_cast<VimSession*>(object) : nullptr;
}

std::string VimSessionTest::EntityName(VimHandle session) {
  VimAddress name{};
  EXPECT_EQ(VIMGetEntityName(session, &name), 0u);
  EXPECT_EQ(name.kind, 11);
  EXPECT_STREQ(name.type, "");
  return name.address;
}

}  // namespace po::vim
