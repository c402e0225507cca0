// The address-book calls on a builder post office: book names and the
// list of books, enumerations and matches of entries, single entries
// read, created and changed, and the members of public mailing lists,
// among them one whose directory entry is gone.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/lists/titled_record.h"
#include "tests/support/gone_participant.h"
#include "tests/support/list_builder.h"
#include "tests/vim/vim_session_fixture.h"
#include "vim/vim.h"

namespace po::vim {
namespace {

// These are item numbers for a VimAttrDesc, except kEvery, which is the selector that takes in
// entries of whatever kind. Each descriptor pairs an item with the size and address of the element
// that receives or supplies its value.
constexpr std::uint32_t kName = 53;
constexpr std::uint32_t kReference = 76;
constexpr std::uint32_t kPosition = 268;
constexpr std::uint32_t kEvery = 58;
constexpr VimRef kRoot{0, 0};

// Sets up the lists that the tests share and wraps the calls that need a loop or a handle. The
// helpers check statuses with EXPECT, so a failing call is reported and the test goes on with
// whatever came back.
class AddressBookTest : public VimSessionTest {
 protected:
  // "Sales" is a prefix of "Sales North", which the prefix matches rely on, and "Empty" serves the
  // cases without members. "Friends" is private to Brown, Ann, so it is her session that has a
  // private book. The gone participant is added last because it goes into the finished "Sales"
  // list, making it a list of three.
  AddressBookTest() {
    test::ListBuilder lists(path(), "HEADOFFICE", "Secret");
    EXPECT_EQ(lists.AddPublicList("Sales", {"Smith, John", "Brown, Ann"}), 0);
    EXPECT_EQ(lists.AddPublicList("Sales North", {"Brown, Ann"}), 0);
    EXPECT_EQ(lists.AddPublicList("Empty", {}), 0);
    EXPECT_EQ(lists.AddPrivateList("Brown, Ann", "pw", "Friends", {"Smith, John"}), 0);
    EXPECT_EQ(test::AddGoneParticipant(path(), fixture_.builder().setup(), "Sales", "Gone, Guy", 9001), "");
  }

  VimHandle OfficeSession() { return Open("HEADOFFICE", "Secret"); }
  VimHandle UserSession() { return Open("Brown, Ann", "pw"); }

  // The handle starts as VIM_NO_HANDLE, so after a failed open the later calls get a handle that
  // the library refuses.
  static VimHandle Book(VimHandle session, const char* name) {
    VimHandle book = VIM_NO_HANDLE;
    EXPECT_EQ(VIMOpenAddressBook(session, name, &book), 0u) << name;
    return book;
  }

  // The names (item 53) of every entry of `selector`, one call per entry.
  static std::vector<std::string> EntryNames(VimHandle book, std::int32_t skip = 1, std::uint32_t selector = kEvery) {
    std::vector<std::string> names;
    std::uint32_t position = 0;
    std::uint16_t more = 1;
    while (more != 0) {
      char name[128] = {};
      VimAttrDesc d{kName, sizeof name, name};
      std::uint16_t count = 1;
      // The caller's skip goes with position 0, the fresh start. Later calls move one entry in the
      // same direction from the position that the call before left: a skip of -1 begins at the
      // last entry and walks to the first.
      const VimStatus s = VIMEnumerateAddressBookEntries(book, kRoot, 0, &position, position == 0 ? skip : skip > 0 ? 1 : -1,
                                                         1, &d, &count, selector, 0, &more);
      EXPECT_EQ(s, 0u);
      // Leaving on a failure or an empty answer keeps a stale `more` from looping without end.
      if (s != 0 || count == 0) break;
      names.push_back(name);
    }
    return names;
  }

  // Finds a list by its exact title, since '$' is not the prefix kind 'C'. The search begins at
  // the zero reference, and the call writes the reference it found into `start`.
  static VimRef ListRef(VimHandle lists, const char* title) {
    VimRef start{0, 0};
    EXPECT_EQ(VIMMatchAddressBook(lists, kRoot, 0, kName, title, '$', &start, nullptr), 0u) << title;
    return start;
  }

  // Asks for item 53 as well, but here the element is a whole VimAddress and not plain text; the
  // name stands in its `address` field. The list is given by reference, with a null title.
  static std::vector<std::string> MemberNames(VimHandle lists, const VimRef& list) {
    std::vector<std::string> names;
    std::uint32_t position = 0;
    std::uint16_t more = 1;
    while (more != 0) {
      VimAddress member{};
      VimAttrDesc d{kName, sizeof member, &member};
      std::uint16_t count = 1;
      const VimStatus s = VIMEnumerateGroupMembers(lists, list, nullptr, &position, 1, 1, &d, &count, &more);
      EXPECT_EQ(s, 0u);
      if (s != 0 || count == 0) break;
      // The kind and the type text are the same for each member, also for the one whose directory
      // entry is gone.
      EXPECT_EQ(member.kind, 11);
      EXPECT_STREQ(member.type, "Public Mailing Lists");
      names.push_back(member.address);
    }
    return names;
  }
};

// Checks which spellings of a book name are accepted by opening the book and looking at its first
// entry, which differs between the three books.
TEST_F(AddressBookTest, BookNamesOpenTheirBooks) {
  const VimHandle user = UserSession();
  struct Case {
    const char* name;
    VimStatus status;
    std::vector<std::string> first_entries;
  };
  // An empty name opens the directory, case does not matter, and text after VIM_PUBLIC is ignored.
  // A shortened name such as "Dir" is not completed; it fails like an unknown one, with 15.
  const std::vector<Case> cases = {
      {"", 0, {"Ann Brown"}},
      {"directory", 0, {"Ann Brown"}},
      {"VIM_PUBLIC and more", 0, {"Empty"}},
      {"public mailing lists", 0, {"Empty"}},
      {"VIM_PRIVATE", 0, {"Friends"}},
      {"Dir", 15, {}},
      {"Nothing", 15, {}},
  };
  for (const Case& c : cases) {
    // The odd start value shows that a refused open resets the handle to VIM_NO_HANDLE and does
    // not merely leave it alone.
    VimHandle book = 99;
    EXPECT_EQ(VIMOpenAddressBook(user, c.name, &book), c.status) << c.name;
    if (c.status != 0) {
      EXPECT_EQ(book, VIM_NO_HANDLE) << c.name;
      continue;
    }
    const std::vector<std::string> names = EntryNames(book);
    ASSERT_FALSE(names.empty()) << c.name;
    EXPECT_EQ(names.front(), c.first_entries.front()) << c.name;
    EXPECT_EQ(VIMCloseAddressBook(book), 0u);
  }
  VimHandle book = VIM_NO_HANDLE;
  // The post office's own session has no private lists, so the book name that worked for the user
  // is refused here.
  EXPECT_EQ(VIMOpenAddressBook(OfficeSession(), "VIM_PRIVATE", &book), 0xFFF3000Au);
  EXPECT_EQ(book, VIM_NO_HANDLE);
  EXPECT_EQ(VIMOpenAddressBook(user, nullptr, &book), 5u);
  EXPECT_EQ(VIMOpenAddressBook(VIM_NO_HANDLE, "", &book), 10u);
  // Handles are told apart by kind: a valid session handle is refused as a book handle with the
  // same 10 as no handle at all.
  EXPECT_EQ(VIMCloseAddressBook(user), 10u);
}

TEST_F(AddressBookTest, TheBooksOfASession) {
  // Walks the books one per call and returns their names in the order met, followed by the number
  // of books as text. That number, item 269, comes with each book; the value of the last call is
  // the one kept.
  auto books = [](VimHandle session, std::int32_t skip) {
    std::vector<std::string> names;
    std::uint32_t position = 0;
    std::array<char, 32> name{};
    std::uint32_t count_of_books = 0;
    std::array<VimAttrDesc, 2> d{{{22, 32, name.data()}, {269, 4, &count_of_books}}};
    std::uint16_t count = 8;
    std::uint16_t more = 7;
    // One element per call here: each call fills element 0.
    do {
      count = 1;
      EXPECT_EQ(VIMEnumerateAddressBooks(session, &position, skip, 2, d.data(), &count, &more), 0u);
      if (count == 1) names.push_back(name.data());
      // After the first call just the direction of the skip matters, as in EntryNames.
      skip = skip > 0 ? 1 : -1;
    } while (more != 0);
    names.push_back(std::to_string(count_of_books));
    return names;
  };
  const VimHandle user = UserSession();
  // A user sees three books and the post office two, because the private lists belong to users.
  // The count at the end has to agree with the names before it.
  EXPECT_EQ(books(user, -1),
            (std::vector<std::string>{"Private Mailing Lists", "Public Mailing Lists", "Directory", "3"}));
  EXPECT_EQ(books(OfficeSession(), 1), (std::vector<std::string>{"Directory", "Public Mailing Lists", "2"}));

  std::uint32_t position = 0;
  // Eight bytes for item 98, an item that ReadingEntries takes in four; the call answers 5.
  std::uint64_t wide = 0;
  VimAttrDesc entity{98, 8, &wide};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  EXPECT_EQ(VIMEnumerateAddressBooks(user, &position, 1, 1, &entity, &count, &more), 5u);
  position = 0;
  EXPECT_EQ(VIMEnumerateAddressBooks(user, &position, 2, 1, &entity, &count, &more), 5u);
  position = 4;
  EXPECT_EQ(VIMEnumerateAddressBooks(user, &position, 1, 1, &entity, &count, &more), 5u);
}

TEST_F(AddressBookTest, EnumeratingEntries) {
  const VimHandle user = UserSession();
  const VimHandle directory = Book(user, "");
  const VimHandle lists = Book(user, "VIM_PUBLIC");
  // Names come out with the first name in front, although the entries were set up as "Brown, Ann"
  // and "Smith, John". The byte 0x9B must pass through unconverted. Walking backwards gives
  // exactly the reverse list.
  EXPECT_EQ(EntryNames(directory), (std::vector<std::string>{"Ann Brown", "Cent\x9B", "FAROFFICE", "John Smith"}));
  EXPECT_EQ(EntryNames(directory, -1), (std::vector<std::string>{"John Smith", "FAROFFICE", "Cent\x9B", "Ann Brown"}));
  // The user's private list "Friends" does not show up among the public ones.
  EXPECT_EQ(EntryNames(lists), (std::vector<std::string>{"Empty", "Sales", "Sales North"}));
  // Users on the public lists, lists in the directory: none.
  EXPECT_TRUE(EntryNames(lists, 1, 26).empty());
  EXPECT_TRUE(EntryNames(directory, 1, 38).empty());
  EXPECT_TRUE(EntryNames(directory, 1, 93).empty());

  // Item 1: kind 11 and the name " at " post office; 268 from either end.
  struct Address {
    // The element for item 1 is a number followed directly by text, so this struct must keep the
    // two in that order.
    std::int32_t kind;
    char text[1024];
  } address{};
  // Starts at 99 so that the expected 0 proves the call wrote it.
  std::uint32_t at = 99;
  std::array<VimAttrDesc, 2> d{{{1, sizeof address, &address}, {kPosition, 4, &at}}};
  std::uint32_t position = 0;
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  // From position 0 a skip of 1 lands on the first entry, whose position item is 0. With one
  // element asked for and further entries waiting, `more` comes back as 1.
  ASSERT_EQ(VIMEnumerateAddressBookEntries(directory, kRoot, 0, &position, 1, 2, d.data(), &count, 26, 0, &more), 0u);
  EXPECT_EQ(address.kind, 11);
  EXPECT_STREQ(address.text, "Ann Brown at HEADOFFICE");
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(more, 1);
  position = 0;
  // From position 0 a skip of -1 lands on the last entry. Its position item still counts from the
  // front: four entries, so 3.
  ASSERT_EQ(VIMEnumerateAddressBookEntries(directory, kRoot, 0, &position, -1, 2, d.data(), &count, 58, 0, &more), 0u);
  EXPECT_EQ(at, 3u);
  EXPECT_STREQ(address.text, "John Smith at HEADOFFICE");
  // Resumed from that position: the estimate for the next entry.
  ASSERT_EQ(VIMEnumerateAddressBookEntries(directory, kRoot, 0, &position, -1, 2, d.data(), &count, 58, 0, &more), 0u);
  // `position` was not reset, so the walk goes on from "John Smith" to the entry before it.
  EXPECT_STREQ(address.text, "FAROFFICE at HEADOFFICE");
}

// Each row departs in one point from a call that works: the root, position 0, skip 1, item 53 with
// 128 bytes and selector 58. The status can therefore be put down to that one argument.
TEST_F(AddressBookTest, EnumerationRefusals) {
  const VimHandle directory = Book(UserSession(), "");
  char name[128] = {};
  char tiny[4] = {};
  std::uint32_t position = 0;
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  struct Case {
    const char* what;
    VimRef subtree;
    std::uint32_t position;
    std::int32_t skip;
    VimAttrDesc descriptor;
    std::uint32_t selector;
    VimStatus status;
  };
  // 0x1003A is selector 58 with a bit set in the high word, and 0x10035 is item 53 likewise; both
  // are refused and not cut down to their low word. The last two rows offer four bytes, too few
  // for "Ann Brown" with its closing zero and too few for a reference.
  const std::vector<Case> cases = {
      {"subtree 1", {1, 0}, 0, 1, {kName, sizeof name, name}, 58, 16},
      {"skip 2 from 0", kRoot, 0, 2, {kName, sizeof name, name}, 58, 5},
      {"skip 0 from 0", kRoot, 0, 0, {kName, sizeof name, name}, 58, 5},
      {"stale position", kRoot, 12345, 1, {kName, sizeof name, name}, 58, 1},
      {"selector high word", kRoot, 0, 1, {kName, sizeof name, name}, 0x1003A, 25},
      {"unknown selector", kRoot, 0, 1, {kName, sizeof name, name}, 27, 25},
      {"item high word", kRoot, 0, 1, {0x10035, sizeof name, name}, 58, 12},
      {"unknown item", kRoot, 0, 1, {999, sizeof name, name}, 58, 12},
      {"unserved item", kRoot, 0, 1, {43, sizeof name, name}, 58, 16},
      {"small element", kRoot, 0, 1, {kName, sizeof tiny, tiny}, 58, 6},
      {"small reference", kRoot, 0, 1, {kReference, 4, tiny}, 58, 6},
  };
  // The call writes to the position and the count, so both are set anew for each row, and the
  // descriptor is copied out of the constant table.
  for (const Case& c : cases) {
    position = c.position;
    count = 1;
    VimAttrDesc d = c.descriptor;
    EXPECT_EQ(VIMEnumerateAddressBookEntries(directory, c.subtree, 0, &position, c.skip, 1, &d, &count, c.selector, 0,
                                             &more),
              c.status)
        << c.what;
  }
  // A missing position is refused even when no items are asked for.
  EXPECT_EQ(VIMEnumerateAddressBookEntries(directory, kRoot, 0, nullptr, 1, 0, nullptr, &count, 58, 0, &more), 5u);
}

TEST_F(AddressBookTest, Matching) {
  const VimHandle user = UserSession();
  const VimHandle directory = Book(user, "");
  const VimHandle lists = Book(user, "VIM_PUBLIC");
  // `start` works both ways: it says where the search begins and receives the entry found.
  // `result` is optional, as the later calls with a null pointer show; its sevens make sure that
  // the zero context was really written.
  VimRef start{0, 0};
  VimRef result{7, 7};
  // Any kind but 'C' is an exact match.
  EXPECT_EQ(VIMMatchAddressBook(directory, kRoot, 0, kName, "John Smith", 'X', &start, &result), 0u);
  EXPECT_NE(start.id, 0u);
  EXPECT_EQ(result.id, start.id);
  EXPECT_EQ(result.context, 0u);
  start = {};
  // "John" is the beginning of "John Smith", but an exact match wants the whole name. The call
  // reports 19 and leaves the reference at zero.
  EXPECT_EQ(VIMMatchAddressBook(directory, kRoot, 0, kName, "John", 'X', &start, nullptr), 19u);
  EXPECT_EQ(start.id, 0u);

  // A second prefix match from the first's reference finds the next.
  start = {};
  ASSERT_EQ(VIMMatchAddressBook(lists, kRoot, 0, kName, "Sales", 'C', &start, nullptr), 0u);
  // The reference is kept because the next call searches on from it and overwrites it. Two titles
  // begin with "Sales", so the third search from there ends with 19.
  const std::uint32_t sales = start.id;
  ASSERT_EQ(VIMMatchAddressBook(lists, kRoot, 0, kName, "Sales", 'C', &start, nullptr), 0u);
  EXPECT_NE(start.id, sales);
  EXPECT_EQ(start.id, ListRef(lists, "Sales North").id);
  EXPECT_EQ(VIMMatchAddressBook(lists, kRoot, 0, kName, "Sales", 'C', &start, nullptr), 19u);

  start = {};
  // Four refusals of the match call itself: an item it does not search by, an item with a high
  // word, no place for the reference, and a subtree other than the root.
  EXPECT_EQ(VIMMatchAddressBook(lists, kRoot, 0, 261, "x", '$', &start, nullptr), 5u);
  EXPECT_EQ(VIMMatchAddressBook(lists, kRoot, 0, 0x10035, "x", '$', &start, nullptr), 12u);
  EXPECT_EQ(VIMMatchAddressBook(lists, kRoot, 0, kName, "x", '$', nullptr, nullptr), 5u);
  EXPECT_EQ(VIMMatchAddressBook(lists, {2, 0}, 0, kName, "x", '$', &start, nullptr), 16u);
}

// Reads list members by reference and by title, and follows what happens to a participant whose
// directory entry no longer exists.
TEST_F(AddressBookTest, Members) {
  const VimHandle user = UserSession();
  const VimHandle lists = Book(user, "VIM_PUBLIC");
  // The participant whose entry is gone keeps the name the list stored.
  EXPECT_EQ(MemberNames(lists, ListRef(lists, "Sales")),
            (std::vector<std::string>{"Ann Brown", "Guy Gone", "John Smith"}));
  EXPECT_TRUE(MemberNames(lists, ListRef(lists, "Empty")).empty());
  std::uint32_t position = 0;
  VimAddress member{};
  VimAttrDesc d{kName, sizeof member, &member};
  std::uint16_t count = 1;
  std::uint16_t more = 9;
  // Here the list is named by its title with a zero reference. An empty list is no error: the
  // status is 0, and both `count`, which went in as 1, and `more`, which went in as 9, come back
  // as 0.
  ASSERT_EQ(VIMEnumerateGroupMembers(lists, {0, 0}, "Empty", &position, 1, 1, &d, &count, &more), 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(more, 0);

  // Items that need the directory entry: none for the gone participant.
  const VimRef sales = ListRef(lists, "Sales");
  VimRef reference{};
  // A reference can come only from the directory entry. Ann Brown, the first member, has one; the
  // second call continues from the same position, reaches Guy Gone and fails with 1, although his
  // name could be read.
  VimAttrDesc by_entry{kReference, sizeof reference, &reference};
  position = 0;
  count = 1;
  ASSERT_EQ(VIMEnumerateGroupMembers(lists, sales, nullptr, &position, 1, 1, &by_entry, &count, &more), 0u);
  EXPECT_NE(reference.id, 0u);
  count = 1;
  EXPECT_EQ(VIMEnumerateGroupMembers(lists, sales, nullptr, &position, 1, 1, &by_entry, &count, &more), 1u);

  struct Case {
    const char* what;
    VimRef list;
    std::uint32_t position;
    std::int32_t skip;
    VimAttrDesc descriptor;
    VimStatus status;
  };
  // The statuses match those of the entry enumeration: 6 for a small element, 1 for a stale
  // position, 5 for a wide skip from the start, 12 for an item with a high word (0x20035 is 53
  // plus 0x20000). A reference to no list gives 1.
  const std::vector<Case> cases = {
      {"small member", sales, 0, 1, {kName, 1283, &member}, 6},
      {"stale position", sales, 4321, 1, {kName, sizeof member, &member}, 1},
      {"skip 3 from 0", sales, 0, 3, {kName, sizeof member, &member}, 5},
      {"item high word", sales, 0, 1, {0x20035, sizeof member, &member}, 12},
      {"no such list", {4321, 0}, 0, 1, {kName, sizeof member, &member}, 1},
  };
  for (const Case& c : cases) {
    position = c.position;
    count = 1;
    VimAttrDesc one = c.descriptor;
    EXPECT_EQ(VIMEnumerateGroupMembers(lists, c.list, nullptr, &position, c.skip, 1, &one, &count, &more), c.status)
        << c.what;
  }
  position = 0;
  // The reference is valid, but the directory book has no groups to enumerate, so the book decides
  // the refusal.
  EXPECT_EQ(VIMEnumerateGroupMembers(Book(user, ""), sales, nullptr, &position, 1, 1, &d, &count, &more), 5u);
}

// Takes a member through adding and removal on the list that starts empty, and reads the list back
// after each successful change.
TEST_F(AddressBookTest, AddingAndRemovingMembers) {
  const VimHandle office = OfficeSession();
  const VimHandle lists = Book(office, "VIM_PUBLIC");
  VimAddress member{};
  member.kind = 11;
  std::strcpy(member.address, "Nobody, At All");
  // The same unknown name gets two answers: adding looks for a person to add and gives 15,
  // removing looks for a member and gives 1.
  EXPECT_EQ(VIMAddGroupMember(lists, kRoot, "Empty", &member), 15u);
  EXPECT_EQ(VIMRemoveGroupMember(lists, kRoot, "Empty", &member), 1u);
  // The member is given in the stored form, surname first, while the list reads back as "John
  // Smith".
  std::strcpy(member.address, "Smith, John");
  EXPECT_EQ(VIMAddGroupMember(lists, kRoot, "Empty", &member), 0u);
  EXPECT_EQ(MemberNames(lists, ListRef(lists, "Empty")), (std::vector<std::string>{"John Smith"}));
  EXPECT_EQ(VIMRemoveGroupMember(lists, kRoot, "Empty", &member), 0u);
  EXPECT_TRUE(MemberNames(lists, ListRef(lists, "Empty")).empty());
  // Fills the whole array and leaves no closing zero. Such an address has to be refused, not read
  // beyond its end.
  std::memset(member.address, 'x', sizeof member.address);
  EXPECT_EQ(VIMAddGroupMember(lists, kRoot, "Empty", &member), 5u);
  EXPECT_EQ(VIMAddGroupMember(Book(office, ""), kRoot, "Empty", &member), 5u);
}

// Creates entries of each type in each book, then checks that the one accepted user can be found.
TEST_F(AddressBookTest, CreatingEntries) {
  const VimHandle office = OfficeSession();
  const VimHandle directory = Book(office, "");
  const VimHandle lists = Book(office, "VIM_PUBLIC");
  char sales[] = "Sales";
  char green[] = "Green, Eve";
  // Makes a name of 199 characters and its closing zero.
  char long_name[200];
  std::memset(long_name, 'n', sizeof long_name - 1);
  long_name[sizeof long_name - 1] = 0;
  // The sizes count the closing zero: "Sales" is passed as 6 bytes.
  VimAttrDesc sales_name{kName, sizeof sales, sales};
  VimAttrDesc green_name{kName, sizeof green, green};
  VimAttrDesc too_long{kName, sizeof long_name, long_name};
  struct Case {
    const char* what;
    VimHandle book;
    std::uint32_t type;
    VimAttrDesc descriptor;
    VimStatus status;
  };
  // Type 38 belongs with the lists and type 26 with the directory; crossing them gives 5. The
  // order of the last two rows matters: "Green, Eve" must be created with 0 before the second
  // attempt can fail with 14 as a duplicate.
  const std::vector<Case> cases = {
      {"an existing list", lists, 38, sales_name, 14},
      {"a user among lists", lists, 26, green_name, 5},
      {"a list in the directory", directory, 38, sales_name, 5},
      {"type 93", lists, 93, sales_name, 25},
      {"type 27", lists, 27, sales_name, 12},
      {"a name too long", directory, 26, too_long, 5},
      {"item high word", directory, 26, {0x10035, sizeof green, green}, 12},
      {"a new user", directory, 26, green_name, 0},
      {"the same user again", directory, 26, green_name, 14},
  };
  for (const Case& c : cases) {
    VimAttrDesc d = c.descriptor;
    EXPECT_EQ(VIMCreateAddressBookEntry(c.book, c.type, 1, &d), c.status) << c.what;
  }
  VimRef start{};
  // Created as "Green, Eve", the user is found under the displayed form "Eve Green".
  EXPECT_EQ(VIMMatchAddressBook(directory, kRoot, 0, kName, "Eve Green", '$', &start, nullptr), 0u);
  char empty[] = "";
  VimAttrDesc no_name{kName, sizeof empty, empty};
  EXPECT_EQ(VIMCreateAddressBookEntry(directory, 26, 1, &no_name), 5u);

  // A user log-in may not change the directory.
  const VimHandle user_directory = Book(UserSession(), "");
  char white[] = "White, Walter";
  VimAttrDesc white_name{kName, sizeof white, white};
  const VimStatus refused = VIMCreateAddressBookEntry(user_directory, 26, 1, &white_name);
  EXPECT_NE(refused, 0u);
  // The refusal comes from the engine below the call; the status carries the engine's own code,
  // which the macro takes out again.
  EXPECT_EQ(VIM_ENGINE_CODE(refused), -13);
}

TEST_F(AddressBookTest, ReadingEntries) {
  const VimHandle user = UserSession();
  const VimHandle directory = Book(user, "");
  const VimHandle lists = Book(user, "VIM_PUBLIC");
  std::uint32_t location = 0;
  std::uint32_t entity = 0;
  char name[64] = {};
  // One call fills three elements of different types. The array is used again for the second
  // entry, which overwrites the values of the first.
  std::array<VimAttrDesc, 3> d{{{257, 4, &location}, {98, 4, &entity}, {kName, sizeof name, name}}};
  ASSERT_EQ(VIMGetEntryAttributes(lists, kRoot, "Sales", 3, d.data()), 0u);
  EXPECT_EQ(location, 45u);
  // Item 98 gives the numbers that serve elsewhere as selector and as creation type: 38 for a
  // list, 26 for a directory entry.
  EXPECT_EQ(entity, 38u);
  EXPECT_STREQ(name, "Sales");
  ASSERT_EQ(VIMGetEntryAttributes(directory, kRoot, "FAROFFICE", 3, d.data()), 0u);
  EXPECT_EQ(location, 273u);
  EXPECT_EQ(entity, 26u);

  // A value that does not fit its element is refused, nothing written.
  char small[5] = "keep";
  VimAttrDesc cut{kName, sizeof small, small};
  EXPECT_EQ(VIMGetEntryAttributes(directory, kRoot, "Smith, John", 1, &cut), 6u);
  EXPECT_STREQ(small, "keep");
  VimAttrDesc short_location{257, 2, small};
  EXPECT_EQ(VIMGetEntryAttributes(directory, kRoot, "Smith, John", 1, &short_location), 6u);
  EXPECT_STREQ(small, "keep");
  // An entry is looked for by name or by reference, and either way a miss gives 1. With a zero
  // reference and no name nothing is asked for, which gives 3.
  EXPECT_EQ(VIMGetEntryAttributes(directory, kRoot, "Nobody", 1, &cut), 1u);
  EXPECT_EQ(VIMGetEntryAttributes(directory, {4321, 0}, nullptr, 1, &cut), 1u);
  EXPECT_EQ(VIMGetEntryAttributes(directory, kRoot, nullptr, 1, &cut), 3u);
  VimAttrDesc unserved{32, 4, small};
  EXPECT_EQ(VIMGetEntryAttributes(directory, kRoot, "Smith, John", 1, &unserved), 16u);
}

// Covers calls with little or no work behind them; the variables start with odd values so that the
// zeros they return can be seen to be written.
TEST_F(AddressBookTest, SmallCalls) {
  const VimHandle user = UserSession();
  const VimHandle lists = Book(user, "VIM_PUBLIC");
  VimRef subtree{5, 5};
  char name[4] = "xyz";
  EXPECT_EQ(VIMGetCurrentSubtree(lists, &subtree, sizeof name, name), 0u);
  EXPECT_EQ(subtree.id, 0u);
  EXPECT_STREQ(name, "");
  // With no room for even the closing zero the call fails with 6.
  EXPECT_EQ(VIMGetCurrentSubtree(lists, &subtree, 0, name), 6u);
  EXPECT_EQ(VIMSetCurrentSubtree(lists, {3, 3}, 7), 0u);
  std::uint32_t position = 0;
  std::uint16_t count = 5;
  std::uint16_t more = 5;
  // A call that has no entries to give still answers 0 and clears both counters, but it accepts no
  // other position than 0.
  EXPECT_EQ(VIMEnumerateEntryEmpty(lists, kRoot, 0, &position, 1, 0, nullptr, &count, &more), 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(more, 0);
  position = 1;
  EXPECT_EQ(VIMEnumerateEntryEmpty(lists, kRoot, 0, &position, 1, 0, nullptr, &count, &more), 5u);
  EXPECT_EQ(VIMReservedEntryCallA(), 16u);
  EXPECT_EQ(VIMReservedEntryCallB(), 16u);
}

TEST_F(AddressBookTest, ChangingAndRemovingEntries) {
  const VimHandle office = OfficeSession();
  const VimHandle directory = Book(office, "");
  const VimHandle lists = Book(office, "VIM_PUBLIC");
  char comment[] = "Accounts";
  // The long comment has 129 characters and its closing zero.
  char long_comment[130];
  std::memset(long_comment, 'c', sizeof long_comment - 1);
  long_comment[sizeof long_comment - 1] = 0;
  std::uint32_t remote = 259;
  std::uint32_t alias = 258;
  struct Case {
    const char* what;
    VimHandle book;
    const char* entry;
    VimAttrDesc descriptor;
    VimStatus status;
  };
  // The first row is the one that succeeds. The second tries to replace that comment with one too
  // long, so reading "Accounts" back below also shows that a refused change leaves the old value
  // standing.
  const std::vector<Case> cases = {
      {"a comment", directory, "Smith, John", {14, sizeof comment, comment}, 0},
      {"a comment too long", directory, "Smith, John", {14, sizeof long_comment, long_comment}, 5},
      {"a comment of a list", lists, "Sales", {14, sizeof comment, comment}, 5},
      {"a location without a row", directory, "Smith, John", {257, 4, &alias}, 5},
      {"an unserved item", directory, "Smith, John", {50, 4, &remote}, 16},
      {"an unknown entry", directory, "Nobody", {14, sizeof comment, comment}, 1},
  };
  for (const Case& c : cases) {
    VimAttrDesc d = c.descriptor;
    EXPECT_EQ(VIMSetEntryAttributes(c.book, kRoot, c.entry, 1, &d), c.status) << c.what;
  }
  char read[64] = {};
  VimAttrDesc read_comment{14, sizeof read, read};
  ASSERT_EQ(VIMGetEntryAttributes(directory, kRoot, "Smith, John", 1, &read_comment), 0u);
  EXPECT_STREQ(read, "Accounts");

  // A user log-in may not change the directory.
  VimAttrDesc d{14, sizeof comment, comment};
  // The user may read this entry, as ReadingEntries shows; changing it ends in the same engine
  // code as creating one.
  EXPECT_EQ(VIM_ENGINE_CODE(VIMSetEntryAttributes(Book(UserSession(), ""), kRoot, "Smith, John", 1, &d)), -13);

  EXPECT_EQ(VIMRemoveAddressBookEntry(lists, kRoot, "Empty"), 0u);
  EXPECT_EQ(EntryNames(lists), (std::vector<std::string>{"Sales", "Sales North"}));
  // The first removal took the list out of the book, so the second finds no such entry.
  EXPECT_EQ(VIMRemoveAddressBookEntry(lists, kRoot, "Empty"), 1u);
}

// Closing a session closes its books: their handles are refused after.
TEST_F(AddressBookTest, ClosingTheSessionClosesItsBooks) {
  // Just the session is closed here, never the book. Both using the old book handle and closing it
  // must then give 10, as for a handle that was never open.
  const VimHandle user = UserSession();
  const VimHandle lists = Book(user, "VIM_PUBLIC");
  ASSERT_EQ(VIMCloseSession(user), 0u);
  std::uint32_t position = 0;
  char name[64] = {};
  VimAttrDesc d{kName, sizeof name, name};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  EXPECT_EQ(VIMEnumerateAddressBookEntries(lists, kRoot, 0, &position, 1, 1, &d, &count, kEvery, 0, &more), 10u);
  EXPECT_EQ(VIMCloseAddressBook(lists), 10u);
}

// A participant chain whose link points outside the file ends the call
// with a status, never a crash or a hang.
TEST_F(AddressBookTest, ADamagedParticipantChainGivesAStatus) {
  const VimHandle before = UserSession();
  // The reference is fetched while the list is still sound, because its id is needed below as the
  // place of the record in the file. The session is closed before the file is edited, and a fresh
  // one reads the damage.
  const VimRef sales = ListRef(Book(before, "VIM_PUBLIC"), "Sales");
  ASSERT_EQ(VIMCloseSession(before), 0u);
  fixture_.EditDirvault([&](test::PageImage& image) {
    image.SetLong(sales.id + titled_field::kFirstParticipant, 0x7FFFFF00u);
  });
  const VimHandle lists = Book(UserSession(), "VIM_PUBLIC");
  std::uint32_t position = 0;
  VimAddress member{};
  VimAttrDesc d{kName, sizeof member, &member};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  const VimStatus status = VIMEnumerateGroupMembers(lists, sales, nullptr, &position, 1, 1, &d, &count, &more);
  EXPECT_NE(status, 0u);
  // The test pins down the general status code and not the whole value, which is printed in
  // hexadecimal if the check fails.
  EXPECT_EQ(VIM_STATUS_CODE(status), 2) << std::hex << status;
}

}  // namespace
}  // namespace po::vim
