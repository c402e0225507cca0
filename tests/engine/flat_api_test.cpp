/*
 * Drives the flat calls on a session whose login state is set by hand, without a log-in. Most
 * cases pass in list objects built from a few names and read back the fields those objects record,
 * so what is checked is argument handling, dispatch by kind and return codes rather than stored
 * mail data. The plain-file case is the one that works on the disk, in a temporary directory.
 */
#include "engine/flat/flat_api.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/files/file.h"
#include "tests/support/list_object.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

class FlatApiTest : public ::testing::Test {
 protected:
  // The path ends in a backslash that directory() later returns without. The fixture owns the raw
  // session pointer and gives it back through DeleteSession.
  FlatApiTest() : session_(CreateSession("M:\\TWDATA\\")) { session_->set_login_state(1); }
  ~FlatApiTest() override { DeleteSession(session_); }
  Session* session_;
};

TEST_F(FlatApiTest, SessionBasics) {
  EXPECT_EQ(InitEngine(0), 1);
  EXPECT_EQ(session_->directory(), "M:\\TWDATA");
  EXPECT_EQ(IsSessionUsable(session_), 1);
  EXPECT_EQ(GetReceiptMode(session_), 1);
  SetReceiptMode(session_, 0);
  EXPECT_EQ(GetReceiptMode(session_), 0);
  EXPECT_EQ(GetApiLevel(), 100);
  EXPECT_EQ(EngineAvailable(session_), 1);
  // The stamp keeps the caller's second number, 8, as b, while api_level is 100 although the
  // caller passes no such value.
  SetClientStamp(session_, 7, 8, 9);
  EXPECT_EQ(session_->client_stamp().api_level, 100);
  EXPECT_EQ(session_->client_stamp().b, 8);
  for (int state : {0, 1, 2, 3}) {
    session_->set_login_state(state);
    EXPECT_EQ(GetLoginState(session_), state);
    // Administrator rights start at state 2: states 0 and 1 answer 0, states 2 and 3 answer 1.
    EXPECT_EQ(IsAdministrator(session_), state >= 2 ? 1 : 0);
  }
  EXPECT_EQ(DeleteSession(nullptr), 0);
}

TEST_F(FlatApiTest, ErrorCallbackRunsBeforeTheFatalEnd) {
  // Static, so the lambda can set it without a capture and stays convertible to a plain function
  // pointer.
  static int seen = 0;
  SetErrorCallback(session_, [](std::int16_t code, std::int16_t, std::int16_t, std::int16_t) { seen = code; });
  // Fail leaves by exception, so a code found in seen afterwards was delivered before the throw.
  // The session object still exists but answers as unusable from then on.
  EXPECT_THROW(Session::Fail(session_, err::kLockFailed), FatalEngineError);
  EXPECT_EQ(seen, err::kLockFailed);
  EXPECT_EQ(IsSessionUsable(session_), 0);
}

TEST_F(FlatApiTest, UserIdentityNeedsRoomForTheName) {
  // State 0 replaces the fixture's 1, so the refusal comes from the missing log-in and not from
  // the 32-byte buffer.
  session_->set_login_state(0);
  char buf[32];
  EXPECT_EQ(GetUserIdentity(session_, buf, sizeof buf, nullptr), err::kNotLoggedIn);
}

TEST_F(FlatApiTest, ObjectTypesByKind) {
  // Several kinds share a type (archive, messages and board messages are all 133), so a type
  // cannot be turned back into one kind. Kinds with no type of their own answer 0, as a null
  // object does.
  struct Case { ObjectKind kind; ObjectType type; } cases[] = {
      {kind::kArchive, 133}, {kind::kMessages, 133}, {kind::kBoardMessages, 133}, {kind::kDirectory, 128},
      {kind::kAddressList, 129}, {kind::kItems, 134}, {kind::kContentStreams, 135}, {kind::kFolders, 131},
      {kind::kInbox, 130}, {kind::kBulletinBoards, 132}, {kind::kPrivateLists, 136},
      {kind::kPublicLists, 137}, {kind::kParticipants, 138}, {kind::kAttachedMessages, 141},
      {kind::kSecurity, 0}, {kind::kReceipts, 0}, {kind::kRoutes, 0}, {kind::kBase, 0},
  };
  for (const auto& c : cases) {
    test::ListObject object(session_, {}, c.kind);
    EXPECT_EQ(GetObjectType(&object), c.type) << c.kind;
  }
  EXPECT_EQ(GetObjectType(nullptr), 0);
  // 127 lies just below the lowest type in the table, 128, and 146 lies above the highest, 141;
  // both give null instead of an object.
  EXPECT_EQ(OpenObject(session_, nullptr, 127), nullptr);
  EXPECT_EQ(OpenObject(session_, nullptr, 146), nullptr);
}

TEST_F(FlatApiTest, NullHandlesGiveNeutralValues) {
  // The neutral value depends on what a call returns: ids and counts give 0, most status calls an
  // error code, and a read gives -1 because 0 could be a valid byte count.
  EXPECT_EQ(FirstEntry(nullptr), 0u);
  EXPECT_EQ(CountEntries(nullptr), 0u);
  EXPECT_EQ(DeleteEntry(nullptr), err::kFailure);
  EXPECT_EQ(CloseObject(nullptr), 0);
  EXPECT_EQ(GetAttribute(nullptr, kRecordIdAttribute, nullptr, 0), err::kFailure);
  EXPECT_EQ(ClosePlainFile(nullptr), err::kInvalidFile);
  EXPECT_EQ(ReadPlainFile(nullptr, nullptr, 1), -1);
  EXPECT_EQ(CloseItemStream(nullptr), err::kFailure);
  EXPECT_EQ(PositionAtIndex(nullptr, 3), 0u);
}

TEST_F(FlatApiTest, AttributesAnsweredElsewhereAreRefused) {
  test::ListObject list(session_, {"Adams", "Brown"});
  // Puts the cursor on Adams, the entry whose text is read next.
  list.First();
  char buf[16];
  EXPECT_EQ(GetAttribute(&list, MakeAttribute(kAttrText, 3), buf, sizeof buf), err::kOk);
  EXPECT_STREQ(buf, "Adams");
  // With the flag set, number 3, which was answered a moment ago, is refused just like number 9.
  list.answer_elsewhere = true;
  EXPECT_EQ(GetAttribute(&list, MakeAttribute(kAttrText, 3), buf, sizeof buf), err::kForeignBuffer);
  EXPECT_EQ(GetAttribute(&list, MakeAttribute(kAttrText, 9), buf, sizeof buf), err::kForeignBuffer);
}

TEST_F(FlatApiTest, PositionAtIndexWalksFromTheNearerEnd) {
  test::ListObject list(session_, {"a", "b", "c", "d", "e", "f"});
  // The list object's ids are 2 * (index + 1), so index 3 gives 8. Indexes 2 and 3 lie on either
  // side of the middle of six entries, and 9, past the end, settles on the last entry, id 12.
  struct Case { std::uint32_t n; std::uint32_t id; } cases[] = {{0, 2}, {2, 6}, {3, 8}, {5, 12}, {9, 12}};
  for (const auto& c : cases) EXPECT_EQ(PositionAtIndex(&list, c.n), c.id) << c.n;
  test::ListObject empty(session_, {});
  EXPECT_EQ(PositionAtIndex(&empty, 0), 0u);
}

TEST_F(FlatApiTest, PositionAtIndexOnADirectorySearchesByKey) {
  // The base object treats a nearest search like an exact one, so only the
  // two ends of the key range are found here: e = 1 is the empty key and
  // e = 730 the key 0x7F.
  test::ListObject dir(session_, {"", "AB", "\x7f"}, kind::kDirectory);
  // The three entries have ids 2, 4 and 6: position 0 gives the first, and position 3, equal to
  // the count, gives the last.
  EXPECT_EQ(PositionAtIndex(&dir, 0), 2u);
  EXPECT_EQ(PositionAtIndex(&dir, 3), 6u);
}

TEST_F(FlatApiTest, MoveMessageBetweenMessageListsLeavesTheSourceToTheMessageLayer) {
  test::ListObject from(session_, {"m"}, kind::kMessages);
  test::ListObject to(session_, {}, kind::kMessages);
  EXPECT_EQ(MoveMessage(&to, &from, 5, "x"), err::kOk);
  // The destination receives 0xFFFFFFFF in place of the caller's 5, and the source entry is not
  // deleted by this call.
  EXPECT_EQ(to.last_value, 0xFFFFFFFFu);
  EXPECT_EQ(from.deletes, 0);

  test::ListObject folder(session_, {}, kind::kFolders);
  // Into a folder list the 5 is passed on unchanged and the source entry is deleted here. The
  // deletes counter runs across both moves, so 1 means that only the second one deleted.
  EXPECT_EQ(MoveMessage(&folder, &from, 5, "x"), err::kOk);
  EXPECT_EQ(folder.last_value, 5u);
  EXPECT_EQ(from.deletes, 1);
}

TEST_F(FlatApiTest, AddCallsPassTheNameOnlyWhenGiven) {
  test::ListObject list(session_, {});
  // An empty name is treated as no name at all, as the null name is in AddFromObject below.
  EXPECT_EQ(AddNamedEntry(&list, ""), err::kOk);
  EXPECT_FALSE(list.last_had_name);
  EXPECT_EQ(AddNamedEntry(&list, "Projects"), err::kOk);
  EXPECT_EQ(list.last_name, "Projects");
  test::ListObject source(session_, {"a"});
  EXPECT_EQ(AddFromObject(&list, &source, 3, nullptr), err::kOk);
  EXPECT_EQ(list.last_source, &source);
  EXPECT_FALSE(list.last_had_name);
}

TEST_F(FlatApiTest, PlainFiles) {
  test::TempDir dir;
  // Seven characters stand before the path, so the file name starts at offset 7 of the block.
  std::string block = "1234567" + dir.File("plain.txt");
  File* f = OpenPlainFile(session_, block.c_str(), 0x80 | 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WritePlainFile(f, "hello", 5), 5);
  EXPECT_EQ(PlainFileLength(f), 5u);
  EXPECT_EQ(SeekPlainFile(f, 1, 0), 1u);
  char buf[4] = {};
  // From position 1 of "hello", three bytes are "ell"; the zeroed fourth byte of buf ends the
  // string for the comparison.
  EXPECT_EQ(ReadPlainFile(f, buf, 3), 3);
  EXPECT_STREQ(buf, "ell");
  EXPECT_GT(PlainFileFreeSpace(f), 0u);
  EXPECT_EQ(ClosePlainFile(f), err::kOk);
  std::string missing = "1234567" + dir.File("none.txt");
  EXPECT_EQ(OpenPlainFile(session_, missing.c_str(), 0), nullptr);
}

}  // namespace
}  // namespace po
