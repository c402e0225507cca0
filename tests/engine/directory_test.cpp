// The directory cursor on a built post office: walking in name order,
// finding by number and by name (exact, prefix, nearest), the attributes
// by code, the refusals, and damaged or empty directories.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/base/string.h"
#include "tests/support/directory_fixture.h"
#include "tests/support/fatal_code.h"

namespace po {
namespace {

using test::DirectoryFixture;
using test::EntryValues;

// The kind in a code settles what the buffer holds: zero-terminated text, a 16-bit number or a
// 32-bit number. The number picks the attribute within that kind, so Text(9) and Long(9) are
// different codes.
constexpr AttributeCode Text(std::uint32_t n) { return MakeAttribute(kAttrText, n); }
constexpr AttributeCode Word(std::uint32_t n) { return MakeAttribute(kAttrWord, n); }
constexpr AttributeCode Long(std::uint32_t n) { return MakeAttribute(kAttrLong, n); }

EntryValues Entry(const char* name, std::int32_t number, std::uint16_t flags = 0) {
  EntryValues e;
  e.name = name;
  e.number = number;
  e.flags = flags;
  return e;
}

// Nothing is built until Open or f_.Build() runs. A test can therefore still change the writer
// first, or build by hand and damage the pages before a session reads them.
class DirectoryTest : public ::testing::Test {
 protected:
  // The entries are added out of name order and their user numbers follow neither order, so a walk
  // or search that used the wrong order would show. The linked numbers tie entries together:
  // Rita's 5 is HUB, and Johnny's 2 is Smith, John.
  DirectoryTest() {
    EntryValues john = Entry("Smith, John", 2);
    john.comment = "Sales";
    EntryValues hub = Entry("HUB", 5, 0x0003);
    hub.address = "C:\\MAIL";
    EntryValues rita = Entry("Remote, Rita", 6, 0x0001 | 0x0008);
    rita.linked_number = 5;
    rita.address = "rita@far";
    EntryValues alias = Entry("Johnny", 7, 0x0001 | 0x0040);
    alias.linked_number = 2;
    EntryValues fred = Entry("Far, Fred", 8, 0x0001);
    fred.address = "FAROFFICE";
    f_.writer()
        .Add(Entry("Zeta", 9))
        .Add(john)
        .Add(Entry("Adams, Amy", 1))
        .Add(Entry("Smithers, Wayland", 4))
        .Add(Entry("Smith, Jane", 3))
        .Add(hub)
        .Add(rita)
        .Add(alias)
        .Add(fred);
  }
  ~DirectoryTest() override {
    // The object was opened on the session, so it is closed before the session is deleted.
    CloseObject(dir_);
    DeleteSession(session_);
  }

  // Builds, logs in (as a user unless told otherwise) and opens the
  // directory.
  void Open(const char* name = "Adams, Amy", const char* password = "pw") {
    f_.Build();
    session_ = CreateSession(f_.directory().c_str());
    // A failed ASSERT returns from Open only, not from the test that called it.
    ASSERT_GE(LoginSession(session_, name, password), 0);
    dir_ = OpenObject(session_, nullptr, object_type::kDirectory);
    ASSERT_NE(dir_, nullptr);
  }

  std::string CurrentName(AttributeCode code = Text(3)) {
    char buffer[128] = {};
    if (GetAttribute(dir_, code, buffer, sizeof buffer) != 0) return "<none>";
    return buffer;
  }

  // A failed read gives 0xFFFFFFFF, which no 16-bit value can equal. The 0xEEEE put in beforehand
  // shows up if a call reports success without writing.
  std::uint32_t Word16(AttributeCode code) {
    std::uint16_t v = 0xEEEE;
    return GetAttribute(dir_, code, &v, sizeof v) == 0 ? v : 0xFFFFFFFFu;
  }

  std::uint32_t Long32(AttributeCode code) {
    std::uint32_t v = 0xEEEEEEEE;
    return GetAttribute(dir_, code, &v, sizeof v) == 0 ? v : 0xFFFFFFFFu;
  }

  // The name is read back through the cursor and not taken from the returned id, so this also
  // checks that a successful find moves the cursor.
  std::string FindName(const char* key, int mode) {
    return FindEntry(dir_, Text(3), key, mode) != 0 ? CurrentName() : "<none>";
  }

  // The record id that the writer gave the entry, the same number that finds and positioning
  // return. The tests ask for it only after the build.
  DBP DbpOf(const char* name) { return f_.writer().Entry(name).dbp; }

  DirectoryFixture f_;
  Session* session_ = nullptr;
  EngineObject* dir_ = nullptr;
};

const std::vector<std::string> kNameOrder = {"Adams, Amy",  "Far, Fred",   "HUB",
                                             "Johnny",      "Remote, Rita", "Smith, Jane",
                                             "Smith, John", "Smithers, Wayland", "Zeta"};

TEST_F(DirectoryTest, WalksInNameOrderBothWays) {
  Open();
  EXPECT_EQ(GetObjectType(dir_), object_type::kDirectory);
  EXPECT_EQ(CountEntries(dir_), 9u);
  std::vector<std::string> forward;
  for (std::uint32_t id = FirstEntry(dir_); id != 0; id = NextEntry(dir_)) forward.push_back(CurrentName());
  EXPECT_EQ(forward, kNameOrder);
  std::vector<std::string> backward;
  for (std::uint32_t id = LastEntry(dir_); id != 0; id = PreviousEntry(dir_)) backward.push_back(CurrentName());
  EXPECT_EQ(backward, std::vector<std::string>(kNameOrder.rbegin(), kNameOrder.rend()));
  EXPECT_EQ(CurrentName(), "Adams, Amy");  // Previous at the head leaves the cursor
  EXPECT_EQ(IsValidEntry(dir_, DbpOf("Zeta")), 1);
  // Two bytes further on is still inside Zeta's record, so a position within an entry must not
  // pass for an entry.
  EXPECT_EQ(IsValidEntry(dir_, DbpOf("Zeta") + 2), 0);
}

TEST_F(DirectoryTest, FindsByUserNumber) {
  Open();
  // The key is passed by address, as a 32-bit number to match the Long code.
  std::int32_t four = 4;
  EXPECT_EQ(FindEntry(dir_, Long(9), &four, 1), DbpOf("Smithers, Wayland"));
  // None of these numbers belongs to an entry. The cursor has to stay where the successful find
  // above left it.
  for (std::int32_t none : {0, -1, 99}) {
    EXPECT_EQ(FindEntry(dir_, Long(9), &none, 1), 0u) << none;
    EXPECT_EQ(CurrentName(), "Smithers, Wayland");
  }
}

struct SearchCase {
  const char* key;
  int mode;
  const char* found;  // "<none>": nothing found, the cursor stays
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << '"' << c.key << "\" mode " << c.mode; }

// Joins the built directory with a parameter, so each key runs on a fresh post office and a fresh
// cursor.
class DirectorySearchTest : public DirectoryTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(DirectorySearchTest, FindsByName) {
  Open();
  std::int32_t four = 4;
  // Moves the cursor off the first entry, so that a failed search which leaves it alone differs
  // from one that resets it to the head.
  FindEntry(dir_, Long(9), &four, 1);
  const SearchCase& c = GetParam();
  std::string found = FindName(c.key, c.mode);
  EXPECT_EQ(found, c.found);
  if (found == "<none>") {
    EXPECT_EQ(CurrentName(), "Smithers, Wayland");
  }
}

// Mode 1 is exact and accepts either name order, 2 takes the first entry with the prefix, and 8
// takes a near one; 0 and 16 find nothing. Near can mean either side of the key: "Q" gives Remote,
// Rita, which comes after it, but "Smitha" gives Smith, John, which comes before it. Keys beyond
// the ends, such as "Zz" and the empty one, give the last and the first entry.
INSTANTIATE_TEST_SUITE_P(
    Keys, DirectorySearchTest,
    ::testing::Values(SearchCase{"smith, john", 1, "Smith, John"}, SearchCase{"JOHN SMITH", 1, "Smith, John"},
                      SearchCase{"  Smith ,  John ", 1, "Smith, John"}, SearchCase{"Smith John", 1, "<none>"},
                      SearchCase{"hub", 1, "HUB"}, SearchCase{"Smi", 2, "Smith, Jane"},
                      SearchCase{"smi", 2, "Smith, Jane"}, SearchCase{"Smith, Jo", 2, "Smith, John"},
                      SearchCase{"Smithe", 2, "Smithers, Wayland"}, SearchCase{"Smith,", 2, "Smith, Jane"},
                      SearchCase{"Q", 2, "<none>"}, SearchCase{"Zz", 2, "<none>"},
                      SearchCase{"Q", 8, "Remote, Rita"}, SearchCase{"Smitha", 8, "Smith, John"},
                      SearchCase{"Zz", 8, "Zeta"}, SearchCase{"A", 8, "Adams, Amy"}, SearchCase{"", 8, "Adams, Amy"},
                      SearchCase{"Smi", 0, "<none>"}, SearchCase{"Smi", 16, "<none>"},
                      SearchCase{"\x81\xFE", 2, "<none>"}, SearchCase{"\x81\xFE", 1, "<none>"}));

TEST_F(DirectoryTest, OverlongKeysFindNothing) {
  Open();
  std::string key(200, 'S');
  EXPECT_EQ(FindEntry(dir_, Text(3), key.c_str(), 1), 0u);
  EXPECT_EQ(FindEntry(dir_, Text(3), key.c_str(), 2), 0u);
  // Nearest mode finds an entry even for "Zz", so a zero here means that the long key was refused
  // and not merely unmatched.
  EXPECT_EQ(FindEntry(dir_, Text(3), key.c_str(), 8), 0u);
  EXPECT_EQ(FindEntry(dir_, Text(3), nullptr, 1), 0u);
  // A newly opened directory stands on its first entry, and the failed finds have not moved it.
  EXPECT_EQ(CurrentName(), "Adams, Amy");
}

TEST_F(DirectoryTest, PositionsByIndex) {
  Open();
  EXPECT_EQ(PositionAtIndex(dir_, 0), DbpOf("Adams, Amy"));
  // With nine entries, 9 already gives the last one, and larger values are held there. For 5 the
  // test asks only that some entry is found.
  EXPECT_EQ(PositionAtIndex(dir_, 9), DbpOf("Zeta"));
  EXPECT_EQ(PositionAtIndex(dir_, 100), DbpOf("Zeta"));
  EXPECT_NE(PositionAtIndex(dir_, 5), 0u);
}

TEST_F(DirectoryTest, SearchesWithoutALetterIndex) {
  // Has to come before Open, which builds the post office from the writer's settings.
  f_.writer().LetterIndex(false);
  Open();
  EXPECT_EQ(FindName("Smithe", 2), "Smithers, Wayland");
  // From the first entry the walk comes forward, so it stops on the last
  // entry before the key.
  EXPECT_EQ(FindName("Q", 8), "Johnny");
  EXPECT_EQ(FindName("zeta", 1), "Zeta");
}

struct AttributeCase {
  const char* entry;
  AttributeCode code;
  std::string text;       // for text codes
  std::uint32_t number;   // for number codes
};

void PrintTo(const AttributeCase& c, std::ostream* os) {
  *os << c.entry << " 0x" << std::hex << AttributeKind(c.code) << ":" << std::dec << AttributeNumber(c.code);
}

// Every case finds its entry by exact name first, then reads one attribute from it through the
// cursor.
class DirectoryAttributeTest : public DirectoryTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(DirectoryAttributeTest, ReadsTheAttributeByCode) {
  Open();
  const AttributeCase& c = GetParam();
  ASSERT_NE(FindEntry(dir_, Text(3), c.entry, 1), 0u);
  // The kind of the code chooses the reader and which expected field counts; the other field in
  // the case is only a filler.
  switch (AttributeKind(c.code)) {
    case kAttrText: EXPECT_EQ(CurrentName(c.code), c.text); break;
    case kAttrWord: EXPECT_EQ(Word16(c.code), c.number); break;
    default: EXPECT_EQ(Long32(c.code), c.number); break;
  }
}

// Lengths count the closing zero: Word(2) is 12 for "Smith, John", Word(9) is 9 for "rita@far" and
// 1 for no text. Text(5) is the linked entry's name when there is a link, as with Johnny and Rita,
// and otherwise the entry's own address; Rita's own address then appears under Text(6). Text(7)
// adds the link to the name, in brackets for the alias and after "at" for the remote user. Johnny
// was given the flags 0x0041 but reads back 0x8045, so the expected word includes two more bits.
INSTANTIATE_TEST_SUITE_P(
    Codes, DirectoryAttributeTest,
    ::testing::Values(AttributeCase{"Smith, John", Text(3), "Smith, John", 0},
                      AttributeCase{"Smith, John", Text(38), "John Smith", 0},
                      AttributeCase{"Smith, John", Text(7), "Smith, John", 0},
                      AttributeCase{"Smith, John", Text(4), "Sales", 0},
                      AttributeCase{"Smith, John", Text(5), "", 0}, AttributeCase{"Smith, John", Word(2), "", 12},
                      AttributeCase{"Smith, John", Word(1), "", 6}, AttributeCase{"Smith, John", Word(10), "", 0},
                      AttributeCase{"Smith, John", Word(19), "", 'L'}, AttributeCase{"Smith, John", Word(21), "", 1},
                      AttributeCase{"Smith, John", Long(9), "", 2}, AttributeCase{"Zeta", Word(2), "", 5},
                      AttributeCase{"Zeta", Text(38), "Zeta", 0}, AttributeCase{"Johnny", Word(19), "", 'a'},
                      AttributeCase{"Johnny", Text(7), "Johnny (Smith, John)", 0},
                      AttributeCase{"Johnny", Text(5), "Smith, John", 0}, AttributeCase{"Johnny", Text(6), "", 0},
                      AttributeCase{"Johnny", Word(10), "", 0x8045},
                      AttributeCase{"Remote, Rita", Word(19), "", 'r'},
                      AttributeCase{"Remote, Rita", Text(7), "Remote, Rita at HUB", 0},
                      AttributeCase{"Remote, Rita", Text(5), "HUB", 0},
                      AttributeCase{"Remote, Rita", Text(6), "rita@far", 0},
                      AttributeCase{"Remote, Rita", Word(9), "", 9}, AttributeCase{"Remote, Rita", Word(21), "", 4},
                      AttributeCase{"HUB", Word(19), "", 'P'}, AttributeCase{"HUB", Text(5), "C:\\MAIL", 0},
                      AttributeCase{"Far, Fred", Word(19), "", 'R'},
                      AttributeCase{"Far, Fred", Text(5), "FAROFFICE", 0},
                      AttributeCase{"Far, Fred", Text(6), "", 0}, AttributeCase{"Far, Fred", Word(9), "", 1}));

TEST_F(DirectoryTest, RouteRawEntryAndRecordId) {
  Open();
  ASSERT_NE(FindEntry(dir_, Text(3), "Remote, Rita", 1), 0u);
  // Rita's linked number 5 is resolved to the record of HUB. Amy has no link, and the same code
  // gives 0 for her below.
  EXPECT_EQ(Long32(MakeAttribute(0, 0x8000)), DbpOf("HUB"));
  EXPECT_EQ(Long32(MakeAttribute(0, 1)), DbpOf("Remote, Rita"));
  // Room for the whole encoded entry: its last field starts at offset 34 and takes four bytes.
  std::uint8_t raw[38];
  ASSERT_EQ(GetAttribute(dir_, MakeAttribute(0, 2), raw, sizeof raw), 0);
  EXPECT_EQ(raw[4], 12);  // "Remote\0Rita\0"
  EXPECT_EQ(raw[10], 6);  // user number
  ASSERT_NE(FindEntry(dir_, Text(3), "Adams, Amy", 1), 0u);
  EXPECT_EQ(Long32(MakeAttribute(0, 0x8000)), 0u);
}

TEST_F(DirectoryTest, UnknownCodesAndSmallBuffersGiveNoValue) {
  Open();
  char small[4];
  FindEntry(dir_, Text(3), "Smith, John", 1);
  // The name needs 12 bytes and the buffer has 4. An unknown code gives the same error, so a
  // caller cannot tell the two apart by the result.
  EXPECT_EQ(GetAttribute(dir_, Text(3), small, sizeof small), err::kForeignBuffer);
  EXPECT_EQ(GetAttribute(dir_, Text(99), small, sizeof small), err::kForeignBuffer);
  EXPECT_EQ(GetAttribute(dir_, Word(77), small, sizeof small), err::kForeignBuffer);
  // An engine-allocated answer is the engine's to give.
  void* answer = dir_->GetAttribute(Text(3), nullptr, 0);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(static_cast<char*>(answer), "Smith, John");
  // With a null buffer the engine allocated the text itself, so it goes back through the engine's
  // own release call.
  EngineRelease(answer);
}

// Open logs in as an ordinary user here. The refusals cover flags, texts, deletion and addition,
// and must leave the current entry as it was.
TEST_F(DirectoryTest, ChangesAreRefusedOutsideThePostOfficeLogIn) {
  Open();
  // Two bytes wide, because the Word codes read a 16-bit value from this address.
  std::uint16_t letter = 'R';
  EXPECT_EQ(SetAttribute(dir_, Word(19), &letter), err::kPermissionDenied);
  EXPECT_EQ(SetAttribute(dir_, Word(10), &letter), err::kPermissionDenied);
  EXPECT_EQ(SetAttribute(dir_, Text(4), "comment"), err::kPermissionDenied);
  EXPECT_EQ(SetAttribute(dir_, Text(35), "x"), err::kPermissionDenied);
  // A null value gives a different error from the calls around it, so it is rejected before
  // permission is considered.
  EXPECT_EQ(SetAttribute(dir_, Text(4), nullptr), err::kFailure);
  EXPECT_EQ(DeleteEntry(dir_), err::kPermissionDenied);
  EXPECT_EQ(AddNamedEntry(dir_, "New, Name"), err::kPermissionDenied);
  EXPECT_EQ(CurrentName(), "Adams, Amy");
  std::uint32_t id = DbpOf("Zeta");
  EXPECT_EQ(SetAttribute(dir_, MakeAttribute(0, 1), &id), 0);  // the record id makes an entry current
  EXPECT_EQ(CurrentName(), "Zeta");
}

// The same call with Text(35) that an ordinary user is refused succeeds after a log-in under the
// post office's own name.
TEST_F(DirectoryTest, PostOfficeLogInPassesTheCheck) {
  Open("HEADOFFICE", "Secret");
  EXPECT_EQ(SetAttribute(dir_, Text(35), "x"), 0);
  EXPECT_EQ(SetAttribute(dir_, Text(36), "x"), 0);
}

TEST_F(DirectoryTest, LoopingChainEndsEveryWalkWithTheFatalError) {
  f_.Build();
  DBP first = DbpOf("Adams, Amy");
  DBP last = DbpOf("Zeta");
  DBP john = DbpOf("Smith, John");
  // The last entry's next link names the first one, and the tail pointer
  // is gone, so only the walks' bounds end them.
  f_.EditDirvault([&](test::PageImage& image) {
    // An entry begins with its next link, so writing at its record id replaces that link.
    image.SetLong(last, first);
    // The long at 124 is itself a position; what gets cleared is the long stored there.
    image.SetLong(image.Long(124), 0);
  });
  struct Case {
    const char* what;
    std::function<void(EngineObject*)> walk;
  };
  // Each key is one that no entry matches, so the search has to run past the last entry and into
  // the loop. "Zzz", for instance, sorts after Zeta, and a key that matched would end the walk
  // before the bound was tested.
  const std::vector<Case> cases = {
      {"last", [](EngineObject* dir) { LastEntry(dir); }},
      {"prefix find", [](EngineObject* dir) { FindEntry(dir, Text(3), "Zzz", 2); }},
      {"nearest find", [](EngineObject* dir) { FindEntry(dir, Text(3), "Zzz", 8); }},
      {"find by the comment", [](EngineObject* dir) { FindEntry(dir, Text(4), "no such comment", 1); }},
      {"find of an id", [](EngineObject* dir) { dir->FindId(1); }},
      {"next after next", [](EngineObject* dir) {
         for (std::uint32_t id = FirstEntry(dir); id != 0; id = NextEntry(dir)) {
         }
       }},
      {"next from the middle", [&](EngineObject* dir) {
         // Starts in mid-chain without FirstEntry, so the bound must also work for a walk that did
         // not begin at the head.
         dir->SetCurrent(john);
         while (NextEntry(dir) != 0) {
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so that no walk starts from what the fatal error before it left
    // behind.
    session_ = CreateSession(f_.directory().c_str());
    ASSERT_EQ(LoginSession(session_, "Adams, Amy", "pw"), 0);
    dir_ = OpenObject(session_, nullptr, object_type::kDirectory);
    EXPECT_EQ(test::FatalCode([&] { c.walk(dir_); }), err::kBadRecordId);
    CloseObject(dir_);
    // Cleared so that the destructor, or the next case should it stop early, does not hold a
    // pointer to an object already closed.
    dir_ = nullptr;
    DeleteSession(session_);
    session_ = nullptr;
  }
}

TEST_F(DirectoryTest, DamagedEntryReadsAsNoValue) {
  f_.Build();
  DBP john = DbpOf("Smith, John");
  // Three fields of one entry are damaged, and its links and flags are left alone, so the chain
  // can still be walked through it.
  f_.EditDirvault([&](test::PageImage& image) {
    image.SetWord(john + 4, 600);        // a name longer than a page
    image.SetLong(john + 24, 0x7FFFFFF0);  // a comment outside the file
    image.SetLong(john + 30, 509);         // a location record across a page end
  });
  session_ = CreateSession(f_.directory().c_str());
  ASSERT_EQ(LoginSession(session_, "Adams, Amy", "pw"), 0);
  dir_ = OpenObject(session_, nullptr, object_type::kDirectory);
  std::uint32_t id = john;
  // The entry is made current by its record id, because its damaged name can no longer be found.
  ASSERT_EQ(SetAttribute(dir_, MakeAttribute(0, 1), &id), 0);
  EXPECT_EQ(CurrentName(Text(3)), "<none>");
  // A bad comment or location reads as empty text, whereas the bad name above gives no value at
  // all.
  EXPECT_EQ(CurrentName(Text(4)), "");
  EXPECT_EQ(CurrentName(Text(5)), "");
  // The letter comes from the flags, which are undamaged, so the bad location record does not
  // affect it.
  EXPECT_EQ(Word16(Word(19)), static_cast<std::uint32_t>('L'));
  // Names around it are still found, the damaged one is not.
  EXPECT_EQ(FindName("Smith, Jane", 1), "Smith, Jane");
  EXPECT_EQ(FindName("Smith, John", 1), "<none>");
}

// Has its own fixture because DirectoryTest always adds nine entries. With no users to log in as,
// the test uses the post office log-in.
class EmptyDirectoryTest : public ::testing::Test {
 protected:
  DirectoryFixture f_;
};

TEST_F(EmptyDirectoryTest, ReadsNoEntry) {
  f_.Build();
  Session* session = CreateSession(f_.directory().c_str());
  ASSERT_EQ(LoginSession(session, "HEADOFFICE", "Secret"), 0);
  EngineObject* dir = OpenObject(session, nullptr, object_type::kDirectory);
  EXPECT_EQ(CountEntries(dir), 0u);
  EXPECT_EQ(FirstEntry(dir), 0u);
  EXPECT_EQ(LastEntry(dir), 0u);
  EXPECT_EQ(NextEntry(dir), 0u);
  // Nearest mode settles for an entry on either side of the key, but here there is none to settle
  // for.
  EXPECT_EQ(FindEntry(dir, Text(3), "A", 8), 0u);
  EXPECT_EQ(FindEntry(dir, Text(3), "A", 2), 0u);
  EXPECT_EQ(FindEntry(dir, Text(3), "A", 1), 0u);
  EXPECT_EQ(PositionAtIndex(dir, 3), 0u);
  char buffer[16];
  // No current entry gives the same error as a buffer that is too small; the object's status,
  // checked next, tells the cases apart.
  EXPECT_EQ(GetAttribute(dir, Text(3), buffer, sizeof buffer), err::kForeignBuffer);
  EXPECT_EQ(dir->status(), kStatusNoCurrent);
  // Only the directory object is finished with; the session is still needed for the
  // administrator's name.
  CloseObject(dir);
  char name[32];
  EXPECT_EQ(GetAdministratorName(session, name, sizeof name), 0);  // no entry for user 1
  LogoutSession(session);
  DeleteSession(session);
}

}  // namespace
}  // namespace po
