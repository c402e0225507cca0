// SHOWBRD end to end: the boards and their message subjects, one board by
// title, or the titles only.

#include <string>
#include <vector>

#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// Runs showbrd and compares its complete standard output, standard error and exit status with
// fixed text. Most tests first build a post office, then call List, which passes the login as
// options, or ListWords, which passes it as plain words. Expected output is the banner, then the
// board blocks below or short literals, then this closing line, which is due even when a title is
// not found.
constexpr const char* kClosing = "SHOWBRD process successful.\n";

// The blank line at the end belongs to the block, so blocks can be joined in listing order without
// separators.
constexpr const char* kCanteen =
    "bulletin board: #CANTEEN\n"
    "   message: Menu for March\n"
    "   message: Coffee machine fixed\n"
    "\n";
constexpr const char* kNews =
    "bulletin board: #NEWS\n"
    "   message: Office closed on Monday\n"
    "   message: New parking rules\n"
    "\n";
// A board without messages keeps its heading and has "empty" where the subjects would be.
constexpr const char* kTraining =
    "bulletin board: #TRAINING\n"
    "   empty\n"
    "\n";

class ShowBrdTest : public ToolTest {
 protected:
  ToolOutput List(std::vector<std::string> own) const {
    std::vector<std::string> args = {"/NGarcia, Elena", "/Pmaple", DirectoryOption()};
    args.insert(args.end(), own.begin(), own.end());
    return Run("showbrd", args);
  }
  // The same with the values as plain words, the title last.
  ToolOutput ListWords(const std::string& title) const {
    // The name takes up two of these words, so the title is the fifth word though it is the fourth
    // value.
    return Run("showbrd", {"Garcia,", "Elena", "maple", kDriveDirectory, title});
  }
};

TEST_F(ShowBrdTest, EveryBoardWithItsSubjects) {
  PO_BUILD_OR_SKIP();
  PO_EXPECT_OUTPUT(List({}), std::string(kShowBrdBanner) + kCanteen + kNews + kTraining + kClosing, "", 0);
  // BRIEF also drops the "empty" line and the blank line after each board.
  PO_EXPECT_OUTPUT(List({"/BRIEF"}),
                   std::string(kShowBrdBanner) +
                       "bulletin board: #CANTEEN\n"
                       "bulletin board: #NEWS\n"
                       "bulletin board: #TRAINING\n" +
                       kClosing,
                   "", 0);
}

TEST_F(ShowBrdTest, OneBoardByTitle) {
  PO_BUILD_OR_SKIP();
  struct Case {
    std::vector<std::string> own;  // empty: the plain word below
    const char* word;
    std::string out;
    std::string err;
  };
  // A title given with /BBOARD/ is reported in upper case, so "lost" gives "#LOST", while the
  // plain word gives "#lost". The leading # may be typed or left out.
  const std::vector<Case> cases = {
      {{"/BBOARD/#news"}, nullptr, kNews, ""},
      {{"/BBOARD/training"}, nullptr, kTraining, ""},
      {{}, "news", kNews, ""},  // a plain word is taken as typed and compared case-blind
      {{"/BBOARD/news", "/BRIEF"}, nullptr, "bulletin board: #NEWS\n", ""},
      {{"/BBOARD/lost"}, nullptr, "", "Could not find bulletin board \"#LOST\"\n"},
      {{}, "lost", "", "Could not find bulletin board \"#lost\"\n"},
  };
  for (const Case& c : cases) {
    // An empty own has no front(), so word is tested first; a case without a word needs at least
    // one option.
    SCOPED_TRACE(c.word != nullptr ? c.word : c.own.front());
    PO_EXPECT_OUTPUT(c.word != nullptr ? ListWords(c.word) : List(c.own),
                     std::string(kShowBrdBanner) + c.out + kClosing, c.err, 0);
  }
}

TEST_F(ShowBrdTest, ALowerCaseTitleFindsAStoredTitleInAnyCase) {
  SamplePostOfficeSetup plan = DemoDirectory();
  // The heading must show the stored spelling, not the typed one.
  plan.boards = {{"#Canteen", {}}};
  PO_BUILD_OR_SKIP(plan);
  PO_EXPECT_OUTPUT(ListWords("canteen"),
                   std::string(kShowBrdBanner) + "bulletin board: #Canteen\n   empty\n\n" + kClosing, "", 0);
}

TEST_F(ShowBrdTest, APostOfficeWithoutBoards) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  PO_EXPECT_OUTPUT(List({}), std::string(kShowBrdBanner) + "no bulletin boards\n" + kClosing, "", 0);
  // Both streams report here: the missing boards on standard output, the missing title on standard
  // error.
  PO_EXPECT_OUTPUT(List({"/BBOARD/news"}), std::string(kShowBrdBanner) + "no bulletin boards\n" + kClosing,
                   "Could not find bulletin board \"#NEWS\"\n", 0);
}

TEST_F(ShowBrdTest, TheUsageText) {
  PO_EXPECT_OUTPUT(Run("showbrd", {"/?"}),
                   kShowBrdBanner + Usage("SHOWBRD",
                                          "  /BBOARD/title      -  Displays the messages for this bulletin board.\n"
                                          "  /BRIEF             -  Displays only the bulletin board titles.\n",
                                          false),
                   "", 0);
}

}  // namespace
}  // namespace po::test
