/*
 * Builds the lists, board and folders the draft tests address, and reads drafts and stored
 * messages back through the engine's own objects. The draft helpers go from a handle to its
 * DraftMessage and read the engine message beneath it, so they see values before anything is sent
 * or saved. Messages instead logs in afresh and turns each entry of a folder into a view. Both
 * ways share the same small readers, which work on the entry a list is currently at, so FirstEntry
 * or NextEntry has to come before a read from a list.
 */
#include "tests/vim/draft_fixture.h"

#include <cstring>

#include "engine/flat/owned_object.h"
#include "tests/support/list_builder.h"
#include "vim/library_state.h"
#include "vim/message_attributes.h"
#include "vim/message_reference.h"

namespace po::vim {
namespace {

constexpr AttributeCode kDisplayName = MakeAttribute(kAttrText, 7);
constexpr AttributeCode kClientStamp = 0x0800001D;

// A failed read gives "(none)", which a test can tell from a text that is present but empty.
std::string TextOf(EngineObject* object, AttributeCode code) {
  char text[256] = {};
  if (GetAttribute(object, code, text, sizeof text) != err::kOk) return "(none)";
  // A value that fills the whole buffer is still terminated, so at most 255 characters are
  // returned.
  text[sizeof text - 1] = 0;
  return text;
}

// The status is not looked at: a read that writes nothing leaves 0xFFFF, which stands out from the
// small values the tests expect.
std::uint16_t WordOf(EngineObject* object, AttributeCode code) {
  std::uint16_t word = 0xFFFF;
  GetAttribute(object, code, &word, sizeof word);
  return word;
}

std::vector<std::string> ListTexts(EngineObject* list) {
  std::vector<std::string> texts;
  // The id only steers the walk, with 0 ending it; the text is read from the entry the list has
  // just moved to.
  for (std::uint32_t id = FirstEntry(list); id != 0; id = NextEntry(list)) texts.push_back(TextOf(list, kDisplayName));
  return texts;
}

StoredMessageView ViewOf(Session* session, EngineObject* message) {
  StoredMessageView view;
  view.subject = TextOf(message, message_attr::kSubject);
  OwnedObject author(OpenObject(session, message, object_type::kAuthor));
  // FirstEntry both tests for an author and moves to it. Without one the view's author stays
  // empty, not "(none)" as in DraftAuthor.
  if (author != nullptr && FirstEntry(author.get()) != 0) view.author = TextOf(author.get(), kDisplayName);
  view.priority = WordOf(message, message_attr::kPriority);
  view.receipt_wanted = WordOf(message, message_attr::kReceiptWanted);
  view.flags = WordOf(message, message_attr::kFlags);
  GetAttribute(message, kClientStamp, view.client_stamp.data(), view.client_stamp.size());
  OwnedObject items(OpenObject(session, message, object_type::kItems));
  if (items != nullptr) {
    for (std::uint32_t id = FirstEntry(items.get()); id != 0; id = NextEntry(items.get())) {
      view.item_titles.push_back(TextOf(items.get(), message_attr::kTitle));
    }
  }
  return view;
}

}  // namespace

// The checks are EXPECT because a constructor cannot use googletest's ASSERT, which returns from
// the function.
DraftTest::DraftTest() {
  test::ListBuilder lists(path(), "HEADOFFICE", "Secret");
  EXPECT_EQ(lists.AddPublicList("Sales", {"Smith, John", "Brown, Ann"}), 0);
  EXPECT_EQ(lists.AddPrivateList("Brown, Ann", "pw", "Friends", {"Smith, John"}), 0);
  EXPECT_EQ(lists.AddBoard("News", {"Brown, Ann"}), 0);
  EXPECT_EQ(lists.AddFolders("Brown, Ann", "pw", {"Projects", "Message Log"}), 0);
}

VimHandle DraftTest::PostOfficeSession() {
  VimHandle session = VIM_NO_HANDLE;
  EXPECT_EQ(VIMOpenSessionAsPostOffice(path(), "FAROFFICE", "farpw", kVersion, kCodePage437, &session), 0u);
  return session;
}

VimHandle DraftTest::NewDraft(VimHandle session) {
  VimHandle draft = VIM_NO_HANDLE;
  EXPECT_EQ(VIMCreateMessage(session, "VIM_MAIL", &draft), 0u);
  return draft;
}

DraftMessage* DraftTest::DraftOf(VimHandle draft) {
  VimObject* object = Handles().Find(draft);
  // The kind is asked before the cast, so a session or address book handle gives null. Replies and
  // forwards pass, since they accept the draft kind too.
  return object != nullptr && object->Accepts(handle_kind::kDraft) ? static_cast<DraftMessage*>(object) : nullptr;
}

// The handle must name a live draft, as the result of DraftOf is used directly.
std::string DraftTest::DraftText(VimHandle draft, AttributeCode code) { return TextOf(DraftOf(draft)->message(), code); }

std::uint16_t DraftTest::DraftWord(VimHandle draft, AttributeCode code) {
  return WordOf(DraftOf(draft)->message(), code);
}

std::string DraftTest::DraftAuthor(VimHandle draft) {
  DraftMessage* message = DraftOf(draft);
  OwnedObject author(OpenObject(message->engine_session(), message->message(), object_type::kAuthor));
  if (author == nullptr || FirstEntry(author.get()) == 0) return "(none)";
  return TextOf(author.get(), kDisplayName);
}

std::vector<std::string> DraftTest::DraftRecipients(VimHandle draft) {
  DraftMessage* message = DraftOf(draft);
  OwnedObject recipients(OpenObject(message->engine_session(), message->message(), object_type::kRecipients));
  return recipients != nullptr ? ListTexts(recipients.get()) : std::vector<std::string>{};
}

VimNameRecord NameRecord(std::int32_t entity_type, const char* address, const char* name, const char* book) {
  VimNameRecord record{};
  record.entity_type = entity_type;
  record.name.kind = 11;
  // Copying one byte less than the field into a zeroed record cuts long text and keeps the last
  // byte zero.
  std::strncpy(record.name.type, book, sizeof record.name.type - 1);
  std::strncpy(record.name.address, name, sizeof record.name.address - 1);
  record.address_kind = 11;
  std::strncpy(record.address, address, sizeof record.address - 1);
  return record;
}

// An inbox is read through folder id 0. A folder name that is not found gives an empty result
// without failing the test.
std::vector<StoredMessageView> DraftTest::Messages(const char* user, const char* password, const char* folder) {
  std::vector<StoredMessageView> views;
  Session* session = CreateSession(path());
  EXPECT_EQ(LoginSession(session, user, password), err::kOk);
  std::uint32_t folder_id = 0;
  if (folder == nullptr || FolderIdByName(session, folder, &folder_id, false) == 0) {
    // Declared in this inner block so that the opened message is released before the session it
    // came from is logged out and deleted.
    MessageByReference opened;
    if (OpenMessageByReference(session, folder_id, 0, &opened) == 0) {
      for (std::uint32_t id = FirstEntry(opened.message.get()); id != 0; id = NextEntry(opened.message.get())) {
        views.push_back(ViewOf(session, opened.message.get()));
      }
    }
  }
  LogoutSession(session);
  DeleteSession(session);
  return views;
}

}  // namespace po::vim
