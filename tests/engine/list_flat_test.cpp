// A user's and the post office's titled lists on a built post office,
// listed, changed and read back through the flat calls after real log-ins.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/files/user_pt.h"
#include "tests/support/directory_fixture.h"
#include "tests/support/list_builder.h"

namespace po {
namespace {

using test::EntryValues;
using Texts = std::vector<std::string>;

// One code serves to read, search and rename entries, since text attribute 3 is the name in each
// kind of list used here.
constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);

// One deleter for both handle types. A session is logged out before it is deleted. Objects are
// opened on a session, so the tests declare the session first and let reverse destruction, or
// explicit resets in that order, close the objects before the log-out.
struct Closer {
  void operator()(EngineObject* object) const { CloseObject(object); }
  void operator()(Session* session) const {
    LogoutSession(session);
    DeleteSession(session);
  }
};
using Object = std::unique_ptr<EngineObject, Closer>;
using SessionHandle = std::unique_ptr<Session, Closer>;

EntryValues User(const char* name, std::int32_t number, std::uint16_t flags = 0) {
  EntryValues e;
  e.name = name;
  e.number = number;
  e.flags = flags;
  return e;
}

class ListFlatTest : public ::testing::Test {
 protected:
  ListFlatTest() {
    // The users are added out of alphabetical order, so the sorted walks in the tests cannot come
    // from the order of adding. Branch carries flags that make it a post office, which may not be
    // a participant.
    fixture_.writer()
        .Add(User("Brown, Ann", 1))
        .Add(User("Adams, Bob", 2))
        .Add(User("Clark, Cy", 3))
        .Add(User("Branch", 4, 0x0003 | 0x8000))
        .Administrator(1);
    fixture_.Build();
  }

  // A failed log-in is reported but does not stop the test; the session is handed back all the
  // same.
  SessionHandle LogIn(const char* name, const char* password = "pw") {
    SessionHandle session(CreateSession(fixture_.directory().c_str()));
    EXPECT_EQ(LoginSession(session.get(), name, password), 0) << name;
    return session;
  }
  SessionHandle PostOffice() { return LogIn("HEADOFFICE", "Secret"); }

  // A name that cannot be read becomes an empty string, so in a walk it shows up as an empty entry
  // instead of being dropped.
  static std::string Text(EngineObject* object) {
    char text[128] = {};
    return GetAttribute(object, kName, text, sizeof text) == 0 ? text : "";
  }
  // Moves the object's own cursor until an id of 0 ends the walk. Afterwards the cursor no longer
  // stands on an entry, so a caller that needs one calls FirstEntry or FindEntry again.
  static Texts Walk(EngineObject* object) {
    Texts texts;
    for (std::uint32_t id = FirstEntry(object); id != 0; id = NextEntry(object)) texts.push_back(Text(object));
    return texts;
  }
  // Opens the participants of the entry on which the list's cursor stands, so the caller must
  // position it first. A failed open gives "(none)", which cannot be mistaken for a list without
  // participants.
  static Texts Participants(Session* session, EngineObject* list) {
    Object people(OpenObject(session, list, object_type::kParticipants));
    return people ? Walk(people.get()) : Texts{"(none)"};
  }

  test::DirectoryFixture fixture_;
  // Declared after fixture_, whose directory it takes. It is constructed before the constructor
  // body calls Build, so at that point it has just the path and no finished post office.
  test::ListBuilder builder_{fixture_.directory(), "HEADOFFICE", "Secret"};
};

TEST_F(ListFlatTest, AUsersFoldersAndPrivateListsReadBack) {
  ASSERT_EQ(builder_.AddFolders("Brown, Ann", "pw", {"Message Log", "Drafts", "Projects"}), 0);
  ASSERT_EQ(builder_.AddPrivateList("Brown, Ann", "pw", "Friends", {"Clark, Cy", "Brown, Ann", "Adams, Bob"}), 0);
  ASSERT_EQ(builder_.AddPrivateList("Brown, Ann", "pw", "Family", {}), 0);

  auto ann = LogIn("Brown, Ann");
  Object inbox(OpenObject(ann.get(), nullptr, object_type::kInbox));
  EXPECT_EQ(Text(inbox.get()), "Inbox");
  EXPECT_EQ(CountEntries(inbox.get()), 1u);
  Object folders(OpenObject(ann.get(), nullptr, object_type::kFolders));
  EXPECT_EQ(Walk(folders.get()), (Texts{"Drafts", "Message Log", "Projects"}));
  Object lists(OpenObject(ann.get(), nullptr, object_type::kPrivateLists));
  EXPECT_EQ(Walk(lists.get()), (Texts{"Family", "Friends"}));
  // The search ignores case, and it also leaves the cursor on Friends. The participants, the count
  // and the later deletion all rely on that position.
  ASSERT_NE(FindEntry(lists.get(), kName, "friends", find_mode::kExact), 0u);
  EXPECT_EQ(Participants(ann.get(), lists.get()), (Texts{"Adams, Bob", "Brown, Ann", "Clark, Cy"}));
  std::uint16_t count = 0;
  // Word attribute 18 gives the number of participants, here the three that were added.
  EXPECT_EQ(GetAttribute(lists.get(), MakeAttribute(kAttrWord, 18), &count, 2), 0);
  EXPECT_EQ(count, 3);

  // Changes: a folder renamed, a list deleted, read back by a new log-in.
  ASSERT_NE(FindEntry(folders.get(), kName, "Projects", find_mode::kExact), 0u);
  EXPECT_EQ(SetAttribute(folders.get(), kName, "Archive"), 0);
  // The cursor still stands on Friends from the search above, so Family is the list that remains.
  EXPECT_EQ(DeleteEntry(lists.get()), 0);
  // Closes the objects before their session, then logs in anew, so that the changes are read from
  // the files and not from an open cursor.
  folders.reset();
  lists.reset();
  inbox.reset();
  ann.reset();

  auto again = LogIn("Brown, Ann");
  Object folders2(OpenObject(again.get(), nullptr, object_type::kFolders));
  EXPECT_EQ(Walk(folders2.get()), (Texts{"Archive", "Drafts", "Message Log"}));
  Object lists2(OpenObject(again.get(), nullptr, object_type::kPrivateLists));
  EXPECT_EQ(Walk(lists2.get()), (Texts{"Family"}));
  // Another user has lists of his own only.
  auto bob = LogIn("Adams, Bob");
  Object bobs(OpenObject(bob.get(), nullptr, object_type::kFolders));
  EXPECT_EQ(Walk(bobs.get()), Texts{});
}

TEST_F(ListFlatTest, ThePostOfficesBoardsAndPublicListsReadBack) {
  ASSERT_EQ(builder_.AddBoard("General"), 0);
  ASSERT_EQ(builder_.AddBoard("##Directory Updates", {"Adams, Bob"}), 0);
  ASSERT_EQ(builder_.AddPublicList("Everyone", {"Clark, Cy", "Adams, Bob", "Brown, Ann"}), 0);
  ASSERT_EQ(builder_.AddPublicList("Sales", {"Clark, Cy"}), 0);

  auto bob = LogIn("Adams, Bob");
  Object boards(OpenObject(bob.get(), nullptr, object_type::kBulletinBoards));
  EXPECT_EQ(Text(boards.get()), "##Directory Updates");  // positioned on the first
  EXPECT_EQ(Walk(boards.get()), (Texts{"##Directory Updates", "General"}));
  // The walk ran off the end; this goes back to "##Directory Updates", the one board with a
  // participant.
  FirstEntry(boards.get());
  EXPECT_EQ(Participants(bob.get(), boards.get()), (Texts{"Adams, Bob"}));
  Object lists(OpenObject(bob.get(), nullptr, object_type::kPublicLists));
  EXPECT_EQ(Walk(lists.get()), (Texts{"Everyone", "Sales"}));
  FirstEntry(lists.get());
  EXPECT_EQ(Participants(bob.get(), lists.get()), (Texts{"Adams, Bob", "Brown, Ann", "Clark, Cy"}));
  // A participant's other attributes come from its directory entry.
  Object people(OpenObject(bob.get(), lists.get(), object_type::kParticipants));
  std::uint16_t letter = 0;
  EXPECT_EQ(GetAttribute(people.get(), MakeAttribute(kAttrWord, 19), &letter, 2), 0);
  EXPECT_EQ(letter, 'L');
  // A user may not change them.
  EXPECT_EQ(AddNamedEntry(lists.get(), "Mine"), err::kPermissionDenied);
  // The list cursor stands on Everyone and the participant cursor on a readable entry, so the
  // refusals come from missing rights and not from a missing position.
  EXPECT_EQ(SetAttribute(lists.get(), kName, "Ours"), err::kPermissionDenied);
  EXPECT_EQ(DeleteEntry(lists.get()), err::kPermissionDenied);
  EXPECT_EQ(DeleteEntry(people.get()), err::kPermissionDenied);
  people.reset();
  lists.reset();
  boards.reset();
  bob.reset();

  // The post-office log-in changes them; a user reads the change back.
  {
    // The inner scope ends this log-in before the next user logs in.
    auto office = PostOffice();
    Object lists2(OpenObject(office.get(), nullptr, object_type::kPublicLists));
    ASSERT_NE(FindEntry(lists2.get(), kName, "Sales", find_mode::kExact), 0u);
    EXPECT_EQ(SetAttribute(lists2.get(), kName, "Marketing"), 0);
    // After the rename this moves to Everyone, so Ann is removed from that list and not from
    // Marketing. Bob and Cy are left.
    FirstEntry(lists2.get());
    Object people2(OpenObject(office.get(), lists2.get(), object_type::kParticipants));
    ASSERT_NE(FindEntry(people2.get(), kName, "brown, ann", find_mode::kExact), 0u);
    EXPECT_EQ(DeleteEntry(people2.get()), 0);
  }
  auto ann = LogIn("Brown, Ann");
  Object lists3(OpenObject(ann.get(), nullptr, object_type::kPublicLists));
  EXPECT_EQ(Walk(lists3.get()), (Texts{"Everyone", "Marketing"}));
  FirstEntry(lists3.get());
  EXPECT_EQ(Participants(ann.get(), lists3.get()), (Texts{"Adams, Bob", "Clark, Cy"}));
}

TEST_F(ListFlatTest, ParticipantsFromTheDirectory) {
  ASSERT_EQ(builder_.AddPublicList("Everyone", {"Adams, Bob"}), 0);
  // The same entry again, a post office, and a name the directory lacks.
  EXPECT_EQ(builder_.AddPublicList("Twice", {"Adams, Bob", "adams, bob"}), err::kDuplicateName);
  EXPECT_EQ(builder_.AddPublicList("Offices", {"Branch"}), err::kPostOfficeParticipant);
  // Refusing the participant does not undo the list: Strangers is found again below, with no
  // participants.
  EXPECT_EQ(builder_.AddPublicList("Strangers", {"Nobody, Here"}), err::kUnknownUser);

  // Participants copied from another list's cursor.
  auto office = PostOffice();
  Object lists(OpenObject(office.get(), nullptr, object_type::kPublicLists));
  ASSERT_NE(FindEntry(lists.get(), kName, "Everyone", find_mode::kExact), 0u);
  Object from(OpenObject(office.get(), lists.get(), object_type::kParticipants));
  // Moves the list cursor after from was opened. The object from stays with Everyone while to
  // belongs to Strangers, so one list object can serve both ends of the copy.
  ASSERT_NE(FindEntry(lists.get(), kName, "Strangers", find_mode::kExact), 0u);
  Object to(OpenObject(office.get(), lists.get(), object_type::kParticipants));
  // Copies the entry on which from stands; it was never moved after opening, so that is its first
  // and only one, Bob.
  EXPECT_EQ(AddFromObject(to.get(), from.get(), 0, nullptr), 0);
  EXPECT_EQ(Walk(to.get()), (Texts{"Adams, Bob"}));
}

TEST_F(ListFlatTest, AListCreatedFilledAndDeletedLeavesTheMailboxHeaderAsItWas) {
  ASSERT_EQ(builder_.AddFolders("Clark, Cy", "pw", {"Kept"}), 0);
  auto cy = LogIn("Clark, Cy");
  UserPT& mailbox = *cy->user_file();
  // Word 22 of the mailbox header counts the private lists and word 28 the folders; each rises by
  // one below when an entry is added and falls back when it is deleted.
  const std::uint16_t lists_before = mailbox.ReadWord(22);
  const std::uint16_t folders_before = mailbox.ReadWord(28);
  {
    Object lists(OpenObject(cy.get(), nullptr, object_type::kPrivateLists));
    // Adding leaves the cursor on Brief: its participants are opened and the list is deleted below
    // without a search in between.
    ASSERT_EQ(AddNamedEntry(lists.get(), "Brief"), 0);
    Object directory(OpenObject(cy.get(), nullptr, object_type::kDirectory));
    Object people(OpenObject(cy.get(), lists.get(), object_type::kParticipants));
    // Offers each directory entry in turn. Of the four, Branch is refused and the three users are
    // taken, which gives the count of 3.
    for (std::uint32_t id = FirstEntry(directory.get()); id != 0; id = NextEntry(directory.get())) {
      const EngineError added = AddFromObject(people.get(), directory.get(), 0, nullptr);
      EXPECT_TRUE(added == 0 || added == err::kPostOfficeParticipant) << added;
    }
    EXPECT_EQ(CountEntries(people.get()), 3u);
    EXPECT_EQ(mailbox.ReadWord(22), lists_before + 1);
    // Closes the participants before the list they belong to is deleted.
    people.reset();
    EXPECT_EQ(DeleteEntry(lists.get()), 0);
    // A folder made through the inbox cursor is counted with the folders.
    Object inbox(OpenObject(cy.get(), nullptr, object_type::kInbox));
    ASSERT_EQ(AddNamedEntry(inbox.get(), "Through the inbox"), 0);
    EXPECT_EQ(mailbox.ReadWord(28), folders_before + 1);
    // The inbox cursor stands on the folder it has just made, so this deletes that folder and not
    // the inbox; Kept is the only folder left at the end.
    EXPECT_EQ(DeleteEntry(inbox.get()), 0);
  }
  EXPECT_EQ(mailbox.ReadWord(22), lists_before);
  EXPECT_EQ(mailbox.ReadWord(28), folders_before);
  Object folders(OpenObject(cy.get(), nullptr, object_type::kFolders));
  EXPECT_EQ(Walk(folders.get()), (Texts{"Kept"}));
}

TEST_F(ListFlatTest, APostOfficeLogInHasNoMailboxLists) {
  auto office = PostOffice();
  // Without a mailbox the objects still open, but they are empty. Adding gives the general failure
  // here, not the permission error that a user gets on public lists.
  for (ObjectType type : {object_type::kInbox, object_type::kFolders, object_type::kPrivateLists}) {
    Object list(OpenObject(office.get(), nullptr, type));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(FirstEntry(list.get()), 0u);
    EXPECT_EQ(AddNamedEntry(list.get(), "Anything"), err::kFailure);
  }
}

}  // namespace
}  // namespace po
