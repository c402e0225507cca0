// BRDSEEN end to end: the boards with unread messages for the logged-in
// user, the question, the prefix walk, and the boards read back as read
// for that user only.

#include <cstring>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

constexpr const char* kClosing = "BRDSEEN process successful.\n";
// The singular form, for a board with one unread message; the plural question is written out where
// it is expected.
constexpr const char* kOneQuestion = "mark message as read [YES/NO] ? \n";

class BrdSeenTest : public ToolTest {
 protected:
  // Runs the tool with its options in the slash form, the test's own ones last. Without `input`
  // the tool gets an empty text to read.
  ToolOutput Seen(const std::string& name, const std::string& password, std::vector<std::string> own,
                  const std::string& input = "") const {
    std::vector<std::string> args = {"/N" + name, "/P" + password, DirectoryOption()};
    args.insert(args.end(), own.begin(), own.end());
    return Run("brdseen", args, input);
  }

  // The user's unread count on the board, read through the engine.
  int Unread(const std::string& name, const std::string& password, const std::string& board) const {
    Session* session = CreateSession(office_.c_str());
    // Stays -1 when the log-in, the board or its count cannot be had, so that a failure is not
    // taken for a board without unread messages.
    int count = -1;
    if (LoginSession(session, name.c_str(), password.c_str()) == err::kOk) {
      OwnedObject boards(OpenObject(session, nullptr, object_type::kBulletinBoards));
      std::uint16_t unread = 0;
      if (FindEntry(boards.get(), MakeAttribute(kAttrText, 3), board.c_str(), find_mode::kExact) != 0 &&
          GetAttribute(boards.get(), MakeAttribute(kAttrWord, 12), &unread, sizeof unread) == err::kOk) {
        count = unread;
      }
      // The cursor was opened on this session, so it goes before the log-out and before the
      // session is deleted.
      boards.reset();
      LogoutSession(session);
    }
    DeleteSession(session);
    return count;
  }
};

TEST_F(BrdSeenTest, TheAnswerDecidesWhetherTheBoardIsMarked) {
  struct Case {
    const char* input;
    bool marked;
  };
  // Both a short and a full yes mark the board, in either case of letters; an empty line or
  // another word leaves it unread. The run ends with 0 either way.
  const std::vector<Case> cases = {{"Y\n", true}, {"yes\n", true}, {"no\n", false}, {"\n", false}, {"ok\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Built anew for each case, since a yes in one case would leave the next without an unread
    // message to ask about.
    PO_BUILD_OR_SKIP();
    PO_EXPECT_OUTPUT(Seen("Garcia, Elena", "maple", {}, c.input),
                     std::string(kBrdSeenBanner) + "bulletin board \"#CANTEEN\" has one unread message\n" +
                         kOneQuestion + kClosing,
                     "", 0);
    EXPECT_EQ(Unread("Garcia, Elena", "maple", "#CANTEEN"), c.marked ? 0 : 1);
    EXPECT_EQ(Unread("Kowalski, Jan", "birch", "#CANTEEN"), 2) << "marked for Elena only";
  }
}

TEST_F(BrdSeenTest, EscapeAtTheQuestionEndsWithTwo) {
  PO_BUILD_OR_SKIP();
  // The input holds one answer for two questions: "y" marks #CANTEEN, and the second question
  // meets the end of the input. The run then ends with 2 and without the closing line.
  PO_EXPECT_OUTPUT(Seen("Kowalski, Jan", "birch", {}, "y\n"),
                   std::string(kBrdSeenBanner) + "bulletin board \"#CANTEEN\" has 2 unread messages\n" +
                       "mark messages as read [YES/NO] ? \n" + "bulletin board \"#NEWS\" has 2 unread messages\n" +
                       "mark messages as read [YES/NO] ? \n",
                   "", 2);
  // The first board was marked before the second question came, and breaking off there does not
  // undo it.
  EXPECT_EQ(Unread("Kowalski, Jan", "birch", "#CANTEEN"), 0);
  EXPECT_EQ(Unread("Kowalski, Jan", "birch", "#NEWS"), 2);
}

TEST_F(BrdSeenTest, AutoMarksEveryBoardOnceAndThenFindsNothing) {
  PO_BUILD_OR_SKIP();
  PO_EXPECT_OUTPUT(Seen("Kowalski, Jan", "birch", {"/AUTO"}),
                   std::string(kBrdSeenBanner) + "bulletin board \"#CANTEEN\" has 2 unread messages\n" +
                       "bulletin board \"#NEWS\" has 2 unread messages\n" + kClosing,
                   "", 0);
  // The first run left nothing unread for this user, so the second names no board and still
  // succeeds.
  PO_EXPECT_OUTPUT(Seen("Kowalski, Jan", "birch", {"/AUTO"}), std::string(kBrdSeenBanner) + kClosing, "", 0);
  EXPECT_EQ(Unread("Garcia, Elena", "maple", "#CANTEEN"), 1);
  EXPECT_EQ(Unread("Brown, Robert", "oak", "#NEWS"), 2);
}

TEST_F(BrdSeenTest, ThePrefixWalk) {
  // The directory alone brings no boards, so the walk can meet just the four added here.
  SamplePostOfficeSetup plan = DemoDirectory();
  plan.boards = {{"#ALPHA", {}}, {"#ALPHABET", {}}, {"#alpine", {}}, {"#BETA", {}}};
  for (const SampleList& board : plan.boards) {
    // One notice for each board gives every line of the expected output the same "one unread
    // message".
    SampleMessage notice{"Okafor, Chidi", {}, -1};
    notice.message.subject = "About " + board.title;
    notice.message.recipients = {{board.title, 512}};
    plan.messages.push_back(notice);
  }
  auto line = [](const char* title) {
    return std::string("bulletin board \"") + title + "\" has one unread message\n";
  };
  struct Case {
    std::vector<std::string> args;  // after the name, password and directory
    std::string out;
  };
  const std::vector<Case> cases = {
      // Upper-cased: found case-blind, and the walk goes on while the
      // titles begin with "#AL" exactly.
      {{"/PREFIX/al"}, line("#ALPHA") + line("#ALPHABET")},
      // A plain word is taken as typed: "#al" finds #ALPHA case-blind, but
      // "#ALPHABET" does not begin with "#al".
      {{"al"}, line("#ALPHA")},
      {{"alp"}, line("#ALPHA")},
      // The last board: handled once, and the walk ends.
      {{"/PREFIX/beta"}, line("#BETA")},
      {{"/PREFIX/zz"}, "no bulletin boards match \"#ZZ\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    PO_BUILD_OR_SKIP(plan);
    std::vector<std::string> args;
    if (c.args.front().front() == '/') {
      args = {"/NKowalski, Jan", "/Pbirch", DirectoryOption(), c.args.front(), "/AUTO"};
      // With /AUTO no question is printed, so the board lines are the whole output between banner
      // and closing.
      PO_EXPECT_OUTPUT(Run("brdseen", args), std::string(kBrdSeenBanner) + c.out + kClosing, "", 0);
    } else {
      // Plain words cannot carry /AUTO: every question is answered yes.
      args = {"Kowalski,", "Jan", "birch", kDriveDirectory, c.args.front()};
      std::string expected = c.out;
      // Each board line is followed by its question.
      const std::size_t question = std::strlen(kOneQuestion);
      // Each step passes the newline and the question put in after it, or the question's own
      // newline would be found next and the loop would not end. For #ALPHA the newline is at 46,
      // the 33 characters of the question go in at 47, and the search goes on at 80.
      for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 1 + question) {
        expected.insert(at + 1, kOneQuestion);
      }
      // The plain cases ask one question each. The second answer is a spare: a walk that went on
      // too far would show its extra board in the output.
      PO_EXPECT_OUTPUT(Run("brdseen", args, "y\ny\n"), std::string(kBrdSeenBanner) + expected + kClosing, "", 0);
    }
  }
}

TEST_F(BrdSeenTest, APostOfficeWithoutBoards) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  // Having no boards at all is told apart from a prefix that matches none, although a prefix is
  // given here; the run still ends with 0.
  PO_EXPECT_OUTPUT(Seen("Kowalski, Jan", "birch", {"/PREFIX/news"}),
                   std::string(kBrdSeenBanner) + "no bulletin boards in this post office\n" + kClosing, "", 0);
}

TEST_F(BrdSeenTest, TheUsageText) {
  // No post office is built for this one: the usage text needs neither a directory nor a log-in,
  // and it ends with 0 without the closing line.
  PO_EXPECT_OUTPUT(Run("brdseen", {"/?"}),
                   kBrdSeenBanner + Usage("BRDSEEN",
                                          "  /PREFIX/title      -  Partial bulletin board name to match on.\n"
                                          "  /AUTO              -  Marks the messages as read without prompting.\n",
                                          false),
                   "", 0);
}

}  // namespace
}  // namespace po::test
