// The helpers that work on a post office: name " at " post office texts,
// position estimates, and opening folders and messages by record id.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "tests/support/directory_fixture.h"
#include "tests/support/list_builder.h"
#include "tests/support/list_object.h"
#include "vim/entry_position.h"
#include "vim/message_reference.h"
#include "vim/name_at_post_office.h"

namespace po::vim {
namespace {

using test::EntryValues;

// DirectoryOn searches by this attribute, so the names handed to it are the stored "Last, First"
// forms and not the "First Last" forms used for logging in.
constexpr AttributeCode kSortName = MakeAttribute(kAttrText, 3);

// With the defaults an entry has no flags and no address. In the fixture just one entry, "Far,
// Fred", is given both, and it is the one whose formatted name ends in another post office.
EntryValues Entry(const char* name, std::int32_t number, std::uint16_t flags = 0, const char* address = "") {
  EntryValues e;
  e.name = name;
  e.number = number;
  e.flags = flags;
  e.address = address;
  return e;
}

struct SessionCloser {
  void operator()(Session* session) const {
    // The logout has to come first, because DeleteSession ends the life of the object it works on.
    // Sessions that were created without a login are closed along this path as well.
    LogoutSession(session);
    DeleteSession(session);
  }
};
using SessionHandle = std::unique_ptr<Session, SessionCloser>;

class PostOfficeHelpersTest : public ::testing::Test {
 protected:
  // The entries are added out of alphabetical order on purpose for the tests that walk the
  // directory: it reads back as Adams, Brown, Far, Smith, Zeta. Build comes after the last
  // addition, and each test gets a directory of its own.
  PostOfficeHelpersTest() {
    fixture_.writer()
        .Add(Entry("Smith, John", 1))
        .Add(Entry("Adams, Amy", 2))
        .Add(Entry("Brown, Ann", 3))
        .Add(Entry("Far, Fred", 4, 0x0001, "FAROFFICE"))
        .Add(Entry("Zeta", 5))
        .Administrator(1);
    fixture_.Build();
  }

  // A refused login is recorded as a failure but the session is still returned, since the ASSERT
  // macros cannot be used in a function that returns a value.
  SessionHandle LogIn(const char* name, const char* password) {
    SessionHandle session(CreateSession(fixture_.directory().c_str()));
    EXPECT_EQ(LoginSession(session.get(), name, password), 0) << name;
    return session;
  }
  SessionHandle User() { return LogIn("Ann Brown", "pw"); }

  // The directory positioned on the entry with that sort name.
  OwnedObject DirectoryOn(Session* session, const char* name) {
    // The entry found stays the current one of the returned list, and that position is what
    // FormatNameAtPostOffice reads. The caller owns the list and has to let it go before the
    // session, which declaring it after the session ensures.
    OwnedObject directory(OpenObject(session, nullptr, object_type::kDirectory));
    EXPECT_NE(FindEntry(directory.get(), kSortName, name, find_mode::kExact), 0u) << name;
    return directory;
  }

  // Sessions and lists are locals of the test bodies, so they are closed before this member is
  // destroyed.
  test::DirectoryFixture fixture_;
};

// No login is made here, so a session that is merely created must already know its own post office
// name.
TEST_F(PostOfficeHelpersTest, SplitNameAtPostOfficeTellsOtherPostOfficesFromTheOwn) {
  SessionHandle session(CreateSession(fixture_.directory().c_str()));
  struct Case {
    const char* text;
    const char* name;
    const char* post_office;  // null: none
  };
  // The first " at " splits the text, in lower case only, and the rest is compared whole and
  // without regard to case with the own post office. A null result therefore has two meanings,
  // told apart by the name: "Ann Brown" for the own post office, empty when there is no separator.
  const Case cases[] = {
      {"Fred Far at FAROFFICE", "Fred Far", "FAROFFICE"},
      {"Ann Brown at HEADOFFICE", "Ann Brown", nullptr},
      {"Ann Brown at headOffice", "Ann Brown", nullptr},
      {"Ann Brown at HEADOFFICES", "Ann Brown", "HEADOFFICES"},
      {"Ann Brown", "", nullptr},
      {"Ann Brown AT FAROFFICE", "", nullptr},
      {" at FAROFFICE", "", "FAROFFICE"},
      {"Ann at Far at FAROFFICE", "Ann", "Far at FAROFFICE"},
  };
  for (const Case& c : cases) {
    // The old content shows that the name is overwritten even when the text has no separator.
    std::string name = "old";
    const char* post_office = SplitNameAtPostOffice(session.get(), c.text, &name);
    EXPECT_EQ(name, c.name) << c.text;
    if (c.post_office == nullptr) {
      EXPECT_EQ(post_office, nullptr) << c.text;
    } else {
      ASSERT_NE(post_office, nullptr) << c.text;
      EXPECT_STREQ(post_office, c.post_office) << c.text;
    }
  }
}

TEST_F(PostOfficeHelpersTest, FormatNameAtPostOfficeGivesALocalUserTheOwnPostOffice) {
  SessionHandle session = User();
  char buffer[64];
  OwnedObject local = DirectoryOn(session.get(), "Smith, John");
  ASSERT_EQ(FormatNameAtPostOffice(buffer, sizeof buffer, local.get(), session.get()), 0u);
  EXPECT_STREQ(buffer, "John Smith at HEADOFFICE");

  OwnedObject remote = DirectoryOn(session.get(), "Far, Fred");
  ASSERT_EQ(FormatNameAtPostOffice(buffer, sizeof buffer, remote.get(), session.get()), 0u);
  EXPECT_STREQ(buffer, "Fred Far at FAROFFICE");

  // Too small for the whole text: 6, and nothing past the buffer.
  char small[16];
  // The call is told of 15 bytes, so index 15 is the first one it must leave alone. The full text
  // has 24 characters and a zero, which needs 25.
  small[15] = 'x';
  EXPECT_EQ(FormatNameAtPostOffice(small, 15, local.get(), session.get()), MakeVimStatus(status::kBufferTooSmall));
  EXPECT_EQ(small[15], 'x');
}

TEST_F(PostOfficeHelpersTest, EstimateEntryPositionOfTheDirectory) {
  SessionHandle session = User();
  OwnedObject directory(OpenObject(session.get(), nullptr, object_type::kDirectory));
  std::vector<std::uint32_t> ids;
  // An id of 0 marks the end of the walk, so it cannot be the id of an entry.
  for (std::uint32_t id = FirstEntry(directory.get()); id != 0; id = NextEntry(directory.get())) ids.push_back(id);
  ASSERT_EQ(ids.size(), 5u);  // Adams, Brown, Far, Smith, Zeta
  EXPECT_EQ(EstimateEntryPosition(ids[0], directory.get()), 0u);
  EXPECT_EQ(EstimateEntryPosition(ids[4], directory.get()), 4u);
  // Smith: S (19) and M (13): 5 x (19 x 26 + 13) / 731 = 3.
  EXPECT_EQ(EstimateEntryPosition(ids[3], directory.get()), 3u);
  // Estimating also moves the list to the entry asked for, so a caller that needs its old position
  // must save it first.
  EXPECT_EQ(CurrentEntry(directory.get()), ids[3]);
  // Brown gives 5 x (2 x 26 + 18) / 731 = 350 / 731, which is 0 although the entry stands at
  // position 1. The result is an estimate, not an index.
  EXPECT_EQ(EstimateEntryPosition(ids[1], directory.get()), 5u * (2 * 26 + 18) / 731);
  EXPECT_EQ(CurrentEntry(directory.get()), ids[1]);
}

// A list of names answering every id it holds as valid, of a chosen kind.
class NamedList : public test::ListObject {
 public:
  NamedList(Session* session, std::vector<std::string> names, ObjectKind kind)
      : ListObject(session, std::move(names), kind) {}
  // Valid ids are the even numbers from 2 to twice the number of names, so position p has id 2p +
  // 2. With four names 2, 4, 6 and 8 are valid, while 5 and 10 are not.
  int IsValidId(std::uint32_t id) override { return id >= 2 && id % 2 == 0 && id / 2 <= names().size() ? 1 : 0; }
};

TEST_F(PostOfficeHelpersTest, EstimateEntryPositionFromTheFirstTwoLetters) {
  SessionHandle session = User();
  // 731 names: the second is the one estimated, the first and last are
  // answered exactly.
  auto estimate = [&](const std::string& name) {
    // With 731 names the count cancels the divisor, and the estimate is the bare value of the two
    // letters. The name stays at position 1 throughout, so differing results can come only from
    // its letters.
    std::vector<std::string> names(731, "Zzz");
    names[0] = "";
    names[1] = name;
    NamedList directory(session.get(), names, kind::kDirectory);
    std::uint32_t position = EstimateEntryPosition(4, &directory);
    EXPECT_EQ(directory.Current(), 4u) << name;
    return position;
  };
  EXPECT_GE(estimate("Adams"), 26u);
  EXPECT_EQ(estimate("Adams"), 1u * 26 + 4);
  EXPECT_EQ(estimate("adams"), 1u * 26 + 4);  // upper-cased first
  // A missing second letter adds nothing, and neither does a hyphen, while "~" adds 27, one more
  // than Z would.
  EXPECT_EQ(estimate("A"), 26u);
  EXPECT_EQ(estimate("A-Team"), 26u);
  EXPECT_EQ(estimate("A~"), 26u + 27);
  EXPECT_EQ(estimate("Zed"), 26u * 26 + 5);
  // Characters below A share the range under 26: "#" is 35, and 27 x 35 / 65 = 14.
  EXPECT_EQ(estimate("#1"), 27u * '#' / 65);
  // Characters above Z start at 27 x 26 = 702. For "_", 27 x 5 / 165 rounds down to 0, and the
  // second letter adds nothing here.
  EXPECT_EQ(estimate("_x"), 27u * 26 + 27 * ('_' - 90) / 165);
  // Bytes above 127 count as unsigned: 0xFF is the table's far end.
  EXPECT_EQ(estimate("\xFF"), 27u * 26 + 27);
  // The literal is split because a hexadecimal escape would otherwise take in the A as a further
  // digit.
  EXPECT_EQ(estimate("\x8E" "A"), 27u * 26 + 27 * (0x8E - 90) / 165);
}

TEST_F(PostOfficeHelpersTest, EstimateEntryPositionWalksOtherLists) {
  SessionHandle session = User();
  NamedList folders(session.get(), {"a", "b", "c", "d"}, kind::kFolders);
  EXPECT_EQ(EstimateEntryPosition(6, &folders), 2u);
  EXPECT_EQ(folders.Current(), 6u);
  EXPECT_EQ(EstimateEntryPosition(8, &folders), 3u);
  EXPECT_EQ(EstimateEntryPosition(2, &folders), 0u);
  // The result 0 is also the position of the first entry, so it does not tell a caller that the id
  // was unknown.
  EXPECT_EQ(EstimateEntryPosition(5, &folders), 0u);  // not an entry
}

TEST_F(PostOfficeHelpersTest, FoldersAreFoundAndMadeByTitle) {
  test::ListBuilder builder(fixture_.directory(), "HEADOFFICE", "Secret");
  ASSERT_EQ(builder.AddFolders("Brown, Ann", "pw", {"Message Log", "Projects"}), 0);
  SessionHandle session = User();
  std::uint32_t projects = 0;
  ASSERT_EQ(FolderIdByName(session.get(), "Projects", &projects, false), 0u);
  EXPECT_NE(projects, 0u);
  std::uint32_t id = 0;
  EXPECT_EQ(FolderIdByName(session.get(), "projects", &id, false), 0u);  // ASCII case does not count
  EXPECT_EQ(id, projects);
  // Without leave to make the folder, a missing title is an error, and the next step shows that
  // the same title succeeds once making is allowed.
  EXPECT_EQ(FolderIdByName(session.get(), "Trash", &id, false), MakeVimStatus(status::kBadArgument));
  std::uint32_t trash = 0;
  ASSERT_EQ(FolderIdByName(session.get(), "Trash", &trash, true), 0u);
  EXPECT_NE(trash, 0u);
  EXPECT_NE(trash, projects);
  EXPECT_EQ(FolderIdByName(session.get(), "Trash", &id, false), 0u);
  EXPECT_EQ(id, trash);

  OwnedObject folders(OpenObject(session.get(), nullptr, object_type::kFolders));
  EXPECT_EQ(PositionOnId(folders.get(), projects), projects);
  EXPECT_EQ(CurrentEntry(folders.get()), projects);
  // A failed search returns 0 and leaves the list where it was, which the last check confirms
  // after two failures.
  EXPECT_EQ(PositionOnId(folders.get(), projects + 1), 0u);
  EXPECT_EQ(PositionOnId(folders.get(), 0), 0u);
  EXPECT_EQ(CurrentEntry(folders.get()), projects);
}

TEST_F(PostOfficeHelpersTest, OpenMessageByReferenceRefusesStaleIds) {
  test::ListBuilder builder(fixture_.directory(), "HEADOFFICE", "Secret");
  ASSERT_EQ(builder.AddFolders("Brown, Ann", "pw", {"Projects"}), 0);
  SessionHandle session = User();
  std::uint32_t projects = 0;
  ASSERT_EQ(FolderIdByName(session.get(), "Projects", &projects, false), 0u);

  MessageByReference opened;
  // The suffixes keep all three values of one type, which the braced list needs for its element
  // type to be deduced.
  for (std::uint32_t stale : {projects + 1, 0xFFFFFFF0u, 7u}) {
    EXPECT_EQ(OpenMessageByReference(session.get(), stale, 0, &opened), MakeVimStatus(status::kFailure)) << stale;
    EXPECT_EQ(opened.message, nullptr);
  }

  // A message list needs the message layer; without it the list cannot be
  // opened (8), with it a stale message id is refused (5).
  OwnedObject inbox(OpenObject(session.get(), nullptr, object_type::kInbox));
  // This list is opened just to learn which of the two statuses to expect below.
  OwnedObject messages(OpenObject(session.get(), inbox.get(), object_type::kMessages));
  VimStatus wanted = messages != nullptr ? MakeVimStatus(status::kBadArgument) : MakeVimStatus(status::kOutOfMemory);
  EXPECT_EQ(OpenMessageByReference(session.get(), 0, 0x12345678u, &opened), wanted);
  EXPECT_EQ(OpenMessageByReference(session.get(), projects, 0x12345678u, &opened), wanted);
  EXPECT_EQ(opened.message, nullptr);
  // The skip stands last so that the checks above still run and count in a build without the
  // message layer.
  if (messages == nullptr) GTEST_SKIP() << "the message layer is not in this build";
}

// This helper hands back no status, so a null message is the sign of failure that a caller has to
// test.
TEST_F(PostOfficeHelpersTest, OpenMessageFromRecordOpensNothingForOtherKinds) {
  SessionHandle session = User();
  MessageSource source;
  source.kind = 3;
  EXPECT_EQ(OpenMessageFromRecord(session.get(), source).message, nullptr);
  // A stored message with a stale folder id.
  source.kind = MessageSource::kStoredMessage;
  source.area[4] = 0x77;
  EXPECT_EQ(OpenMessageFromRecord(session.get(), source).message, nullptr);
  // A message file path that fills the whole area without a zero.
  source.kind = MessageSource::kMessageFile;
  source.area.fill('a');
  EXPECT_EQ(OpenMessageFromRecord(session.get(), source).message, nullptr);
}

// No session or directory is involved, so this test does without the fixture.
TEST(EngineReadiness, TheEnginesApiLevelIsOneTheLayerSpeaks) { EXPECT_TRUE(IsEngineReady()); }

}  // namespace
}  // namespace po::vim
