/*
 * Checks the cursor, search, validity and refresh behaviour that engine objects share, using a
 * ListObject whose records have the ids 2, 4, 6 and so on. Most tests move the current record and
 * then check both the returned id and where the cursor was left, since a failed call must not move
 * it. Where a file matters, MemoryFile supplies its length and links, and one test uses a real
 * post office. An object can be built only while its session is logged in, so the fixtures set the
 * login state first. Walks are bounded by the file's length, so a looping chain ends in a fatal
 * error.
 */
#include "engine/base/engine_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/record_file.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "tests/support/fatal_code.h"
#include "tests/support/list_object.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::ListObject;

// A record file held in a map, whose public fields a test sets directly. A long that was not set
// reads as 0, so a test writes just the links it needs.
class MemoryFile : public RecordFile {
 public:
  std::uint32_t CurrentLength() override { return length; }
  std::uint32_t ReadLong(DBP id) override { return longs.count(id) ? longs[id] : 0; }
  // Reading the flag does not clear it; a test that wants "unchanged" again has to reset it.
  bool HasChanged() override { return changed; }
  void DropPages() override { ++drops; }
  std::uint32_t length = 0;
  std::map<DBP, std::uint32_t> longs;
  bool changed = false;
  int drops = 0;
};

// State 1 counts as logged in. Without it, building a ListObject on this session would raise the
// fatal error.
class EngineObjectTest : public ::testing::Test {
 protected:
  EngineObjectTest() : session_("M:\\TWDATA", "", 0, 0) { session_.set_login_state(1); }
  Session session_;
};

const AttributeCode kName = MakeAttribute(kAttrText, 3);

TEST_F(EngineObjectTest, CountKeepsTheCurrentRecordOrEndsOnTheLast) {
  ListObject list(&session_, {"Adams", "Brown", "Clark"});
  EXPECT_EQ(list.Count(), 3u);
  // Counting walks the list with the cursor itself. A current record is restored afterwards;
  // without one the cursor stays where the walk ended, on 6.
  EXPECT_EQ(list.Current(), 6u);  // no current record: the last stays current
  list.SetCurrent(4);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Current(), 4u);

  ListObject empty(&session_, {});
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.Current(), 0u);
  EXPECT_EQ(empty.Last(), 0u);
  EXPECT_EQ(list.Last(), 6u);
}

// Text is compared without regard to case, and a failed search puts the cursor back. A search
// begins at the first record unless kFromCurrent is given.
TEST_F(EngineObjectTest, FindByTextWordLongAndRecordId) {
  ListObject list(&session_, {"Adams", "Brown", "broadway", "Clark"});
  // "br" matches both Brown and broadway and must give the earlier one, 4. "bro" is a beginning
  // but no whole name, so the exact search fails.
  struct Case { const char* key; int mode; std::uint32_t found; } texts[] = {
      {"br", find_mode::kPrefix, 4},
      {"BROADWAY", find_mode::kExact, 6},
      {"bro", find_mode::kExact, 0},
      {"clark", find_mode::kExact, 8},
      {"Zed", find_mode::kPrefix, 0},
  };
  for (const auto& c : texts) {
    list.SetCurrent(2);
    EXPECT_EQ(list.Find(kName, c.key, c.mode), c.found) << c.key;
    EXPECT_EQ(list.Current(), c.found ? c.found : 2u) << c.key;
  }
  EXPECT_EQ(list.Find(kName, nullptr, find_mode::kExact), 0u);

  // Starting at the current record skips what lies before it.
  list.SetCurrent(6);
  EXPECT_EQ(list.Find(kName, "Brown", find_mode::kExact | find_mode::kFromCurrent), 0u);

  std::uint16_t word = 20;
  // The cursor stands on the last record, yet the word is found at 6, so the search did not start
  // from the cursor.
  list.SetCurrent(8);
  EXPECT_EQ(list.Find(MakeAttribute(kAttrWord, 4), &word, find_mode::kExact), 6u);
  list.SetCurrent(8);
  // Numbers have no beginning to match: prefix mode finds nothing for a word or a long, even when
  // the value is there.
  EXPECT_EQ(list.Find(MakeAttribute(kAttrWord, 4), &word, find_mode::kPrefix), 0u);
  EXPECT_EQ(list.Current(), 8u);
  std::uint32_t longv = 300;
  EXPECT_EQ(list.Find(MakeAttribute(kAttrLong, 5), &longv, find_mode::kExact), 8u);
  EXPECT_EQ(list.Find(MakeAttribute(kAttrLong, 5), &longv, find_mode::kPrefix), 0u);

  // These two ids are refused as keys, and the cursor stays on 4.
  for (std::uint32_t id : {0u, 0xFFFFFFFFu}) {
    list.SetCurrent(4);
    EXPECT_EQ(list.Find(kRecordIdAttribute, &id, find_mode::kExact), 0u);
    EXPECT_EQ(list.Current(), 4u);
  }
  std::uint32_t unchecked = 1234;
  // With no file attached, an id key is taken as given: the list ends at 8, but 1234 is accepted.
  // FindId, by contrast, looks for the id among the records.
  EXPECT_EQ(list.Find(kRecordIdAttribute, &unchecked, find_mode::kExact), 1234u);
}

TEST_F(EngineObjectTest, CursorMovesTagsAndRecordIdAttribute) {
  ListObject list(&session_, {"Adams", "Brown"});
  EXPECT_EQ(list.SetCurrent(0), 0u);
  EXPECT_EQ(list.SetCurrent(4), 4u);
  // The id of all ones does not move the cursor; the call answers with the record that is current.
  EXPECT_EQ(list.SetCurrent(0xFFFFFFFFu), 4u);
  EXPECT_EQ(list.Previous(), 2u);
  // Stepping back from the first record returns 0 but leaves that record current, so a caller must
  // go by the returned value to end a loop.
  EXPECT_EQ(list.Previous(), 0u);
  EXPECT_EQ(list.Current(), 2u);
  EXPECT_EQ(list.FindId(4), 4u);
  EXPECT_EQ(list.FindId(10), 0u);
  // Returns the tag that was there before, 0 at first.
  EXPECT_EQ(list.SetTag(7), 0u);
  EXPECT_EQ(list.SetTag(8), 7u);

  std::uint32_t id = 0;
  list.SetCurrent(4);
  // With a buffer given, the answer is that same buffer. With a null one the engine allocates the
  // memory, and the caller has to give it back through EngineRelease.
  EXPECT_EQ(list.GetAttribute(kRecordIdAttribute, &id, sizeof id), &id);
  EXPECT_EQ(id, 4u);
  void* mine = list.GetAttribute(kRecordIdAttribute, nullptr, 0);
  ASSERT_NE(mine, nullptr);
  EngineRelease(mine);
  std::uint32_t two = 2;
  // Setting the record id moves the cursor; it does not change the record.
  EXPECT_EQ(list.SetAttribute(kRecordIdAttribute, &two), err::kOk);
  EXPECT_EQ(list.Current(), 2u);
  EXPECT_EQ(list.SetAttribute(kName, "x"), err::kFailure);
  EXPECT_EQ(list.SetAttribute(kRecordIdAttribute, nullptr), err::kFailure);

  list.Reset();
  // Without a current record there is no id to give, so the answer is null and the status tells
  // why.
  EXPECT_EQ(list.GetAttribute(kRecordIdAttribute, &id, sizeof id), nullptr);
  EXPECT_EQ(list.status(), kStatusNoCurrent);
}

TEST_F(EngineObjectTest, IsValidIdChecksShapeAndChainLinks) {
  MemoryFile file;
  file.length = 1024;
  ListObject dir(&session_, {"a"});
  dir.UseFile(&file, kind::kDirectory);
  // Header field 10 heads the chain: the record at 600 names it as its back link.
  file.longs[10] = 600;
  // The long at offset 34 of a record says where the link to it is kept, and the long at that
  // place must hold the record's id. Here 634 holds 10 and 10 holds 600, so the two agree.
  file.longs[600 + 34] = 10;
  EXPECT_EQ(dir.IsValidId(600), 1);
  EXPECT_EQ(dir.IsValidId(601), 0);     // odd
  EXPECT_EQ(dir.IsValidId(1000), 0);    // would end beyond the file
  file.longs[10] = 700;                 // the head no longer points at it
  EXPECT_EQ(dir.IsValidId(600), 0);
  file.longs[10] = 600;
  file.longs[600 + 34] = 0;             // no back link
  EXPECT_EQ(dir.IsValidId(600), 0);

  // The cached length is read again once before an id is refused.
  file.longs[600 + 34] = 10;
  file.longs[2000] = 2000 - 0;  // unused
  // The same rule between two records: 1634 holds 600, and the first long of record 600 holds
  // 1600.
  file.longs[1600 + 34] = 600;
  file.longs[600] = 1600;
  // The links agree, but 1600 lies beyond the 1024 bytes of the file. Once the file has grown, the
  // same call accepts it.
  EXPECT_EQ(dir.IsValidId(1600), 0);
  file.length = 4096;
  EXPECT_EQ(dir.IsValidId(1600), 1);

  ListObject items(&session_, {"x", "y", "z"});
  items.UseFile(nullptr, kind::kItems);
  // Items are checked by number and not by file position: three items make 1 to 3 valid, odd ids
  // included.
  EXPECT_EQ(items.IsValidId(3), 1);
  EXPECT_EQ(items.IsValidId(4), 0);
  EXPECT_EQ(items.IsValidId(0), 0);
  items.UseFile(nullptr, kind::kReceipts);
  EXPECT_EQ(items.IsValidId(1), 0);
}

TEST_F(EngineObjectTest, IsValidIdNeverTakesIdZero) {
  // Header field 34 holds a link whose target's first long is 0: read as a
  // back link, it would "name" id 0.
  MemoryFile file;
  file.length = 1024;
  // For id 0 the back link is read at 0 + 34 and gives 100. The long at 100 is unset and reads as
  // 0, which equals the id, so the link check alone would pass.
  file.longs[34] = 100;
  ListObject dir(&session_, {"a"});
  dir.UseFile(&file, kind::kDirectory);
  EXPECT_EQ(dir.IsValidId(0), 0);
}

// Ids given by a caller are checked against the layout of a real paged
// file: the key page and records across a page end hold no record, and
// asking about them is an answer of 0, not a fatal error.
class EngineObjectOnDiskTest : public test::PostOfficeTest {};

TEST_F(EngineObjectOnDiskTest, IsValidIdRefusesIdsNoRecordCanHave) {
  Build();
  auto session = OpenedSession();
  session->set_login_state(1);
  ListObject dir(session.get(), {"a"});
  dir.UseFile(session->post_office_table(), kind::kDirectory);
  // These ids are even, so being odd is not what rules them out.
  for (std::uint32_t id : {0u, 500u, 512u, 600u, 1000u, 1500u}) {
    // Starts at -1 so that a call cut short by a fatal error cannot pass for an answer of 0.
    int valid = -1;
    EXPECT_EQ(test::FatalCode([&] { valid = dir.IsValidId(id); }), err::kOk) << id;
    EXPECT_EQ(valid, 0) << id;
  }
  session->set_login_state(0);
  session->ClosePostOffice();
}

// Records 2, 4 and 6 of a small file whose last record's next link names
// the first again (and the first's previous link the last).
class LoopingList : public ListObject {
 public:
  // The file is needed for its length, from which the bound on a walk is worked out.
  LoopingList(Session* session, RecordFile* file) : ListObject(session, {"a", "b", "c"}) {
    UseFile(file, kind::kBase);
  }
  // Leads 2 to 4, 4 to 6 and 6 back to 2. PrevId runs the other way: 2 to 6, 6 to 4 and 4 to 2.
  std::uint32_t NextId() override { return current_ == 0 ? 0 : current_ % 6 + 2; }
  std::uint32_t PrevId() override { return current_ == 0 ? 0 : (current_ + 2) % 6 + 2; }
};

TEST_F(EngineObjectTest, EveryBaseWalkOfALoopingChainEndsWithTheFatalError) {
  MemoryFile file;
  file.length = 64;
  // No record holds 99, so the searches cannot stop on a hit and have to meet the bound.
  const std::uint16_t no_word = 99;
  const std::uint32_t no_long = 99;
  struct Case {
    const char* what;
    std::function<void(EngineObject&)> walk;
  };
  const std::vector<Case> cases = {
      {"last", [](EngineObject& o) { o.Last(); }},
      {"count", [](EngineObject& o) { o.Count(); }},
      {"find a text", [](EngineObject& o) { o.Find(kName, "zed", find_mode::kExact); }},
      {"find a word", [&](EngineObject& o) { o.Find(MakeAttribute(kAttrWord, 4), &no_word, find_mode::kExact); }},
      {"find a long", [&](EngineObject& o) { o.Find(MakeAttribute(kAttrLong, 5), &no_long, find_mode::kExact); }},
      {"find an id", [](EngineObject& o) { o.FindId(8); }},
      {"next after next", [](EngineObject& o) {
         for (std::uint32_t id = o.First(); id != 0; id = o.Next()) {
         }
       }},
      {"previous after previous", [](EngineObject& o) {
         for (std::uint32_t id = o.First(); id != 0; id = o.Previous()) {
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each case, so that no moves are carried over from the walk before.
    LoopingList list(&session_, &file);
    EXPECT_EQ(test::FatalCode([&] { c.walk(list); }), err::kBadRecordId);
  }
}

TEST_F(EngineObjectTest, AWalkBeginsAfreshWhereverTheCursorIsPut) {
  // The bound counts the moves of one walk: many walks over a healthy
  // chain, each within the records the file can hold, never end in the
  // fatal error, whether they repeat, turn or start elsewhere.
  MemoryFile file;
  file.length = 16;  // room for 16 / 4 + 1 = 5 moves
  ListObject list(&session_, {"a", "b", "c", "d"});
  list.UseFile(&file, kind::kBase);
  EXPECT_EQ(test::FatalCode([&] {
              // Ten rounds make far more than 5 moves in all, so a count that was not restarted
              // with each walk would raise the fatal error.
              for (int round = 0; round < 10; ++round) {
                EXPECT_EQ(list.Count(), 4u);
                EXPECT_EQ(list.Last(), 8u);
                while (list.Previous() != 0) {
                }
                list.SetCurrent(4);
                while (list.Next() != 0) {
                }
                EXPECT_EQ(list.Find(kName, "d", find_mode::kExact), 8u);
              }
            }),
            err::kOk);
}

TEST_F(EngineObjectTest, RefreshDropsPagesOnlyWhenTheFileChanged) {
  MemoryFile file;
  ListObject list(&session_, {"a"});
  // Without a file there is nothing to drop, so even a forced refresh answers 0.
  EXPECT_EQ(list.Refresh(true), 0);  // no file
  list.UseFile(&file, kind::kFolders);
  EXPECT_EQ(list.Refresh(false), 0);
  EXPECT_EQ(file.drops, 0);
  file.changed = true;
  EXPECT_EQ(list.Refresh(false), 1);
  file.changed = false;
  // true drops the pages although the file reports no change, which makes the second drop.
  EXPECT_EQ(list.Refresh(true), 1);
  EXPECT_EQ(file.drops, 2);
}

TEST(EngineObjectConstruction, NeedsALoggedInSession) {
  Session session("M:\\TWDATA", "", 0, 0);
  for (int state : {0, 4}) {
    session.set_login_state(state);
    try {
      ListObject list(&session, {});
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "constructed in state " << state;
    } catch (const FatalEngineError& e) {
      EXPECT_EQ(e.code(), err::kInvalidSession);
    }
  }
  for (int state : {1, 2, 3}) {
    session.set_login_state(state);
    ListObject list(&session, {});
    EXPECT_EQ(list.kind(), kind::kBase);
  }
}

TEST(EngineHooks, SettersReturnWhatTheyStored) {
  // Static, because a hook is a plain function pointer: its lambda can capture nothing but may use
  // a static variable.
  static int fatal_seen = 0;
  FatalHook hook = [](std::int16_t code, std::int16_t, std::int16_t, std::int16_t) { fatal_seen = code; };
  EXPECT_EQ(SetFatalHook(hook), hook);
  EXPECT_EQ(SetFatalHook(hook), hook);  // not the one it replaced
  // The hook is told the code, and the error is thrown even though the hook returns.
  EXPECT_THROW(RaiseFatal(err::kLockFailed), FatalEngineError);
  EXPECT_EQ(fatal_seen, err::kLockFailed);
  // A hook was installed until now, so the null answer shows that the new value is returned.
  EXPECT_EQ(SetFatalHook(nullptr), nullptr);

  static int reported = 0;
  SetErrorHook([](std::int16_t code) { reported = code; });
  ReportError(err::kBadFormatLevel);
  EXPECT_EQ(reported, err::kBadFormatLevel);
  SetErrorHook(nullptr);
  // With the hook removed the report goes nowhere, and reported keeps the earlier code.
  ReportError(err::kRemoteLogin);
  EXPECT_EQ(reported, err::kBadFormatLevel);
}

}  // namespace
}  // namespace po
