#pragma once
// The post office of the VIM session tests with something to address
// mail to: the public mailing list "Sales", Ann Brown's private list
// "Friends", the bulletin board "News", and Ann Brown's folders
// "Projects" and "Message Log". The tests run in a directory of their
// own. Drafts are made and looked into through
// the VIM calls and the engine's own lists.

#include <array>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "tests/support/scoped_working_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/vim/vim_session_fixture.h"
#include "vim/draft_message.h"

namespace po::vim {

// What a stored message shows through the engine.
struct StoredMessageView {
  std::string subject;
  std::string author;  // with " at " and the route's first hop when it has one
  std::uint16_t priority = 0;
  std::uint16_t receipt_wanted = 0;
  std::uint16_t flags = 0;
  std::array<std::uint8_t, 12> client_stamp{};
  std::vector<std::string> item_titles;
};

// An entity named by its address text, or by the name of its address
// (`address` empty) in `book`.
VimNameRecord NameRecord(std::int32_t entity_type, const char* address, const char* name = "", const char* book = "");

class DraftTest : public VimSessionTest {
 protected:
  DraftTest();

  VimHandle UserSession() { return Open("Brown, Ann", "pw"); }
  // FAROFFICE opened as a post office: its drafts are the administrator's.
  VimHandle PostOfficeSession();
  static VimHandle NewDraft(VimHandle session);
  static DraftMessage* DraftOf(VimHandle draft);

  // A text attribute of the draft's engine message.
  static std::string DraftText(VimHandle draft, AttributeCode code);
  static std::uint16_t DraftWord(VimHandle draft, AttributeCode code);
  // The draft's author as its author list shows it (name " at " post
  // office when a post office follows).
  static std::string DraftAuthor(VimHandle draft);
  // The recipients of the draft, as its recipient list shows them.
  static std::vector<std::string> DraftRecipients(VimHandle draft);

  // The messages of `user`'s inbox (or folder) as the engine reads them.
  std::vector<StoredMessageView> Messages(const char* user, const char* password, const char* folder = nullptr);

  // Where the application's files and the scratch files of composed
  // content lie: the current directory.
  test::TempDir work_;
  test::ScopedWorkingDirectory in_work_{work_.path()};
};

}  // namespace po::vim
