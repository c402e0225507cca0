// SHOWMINE and SHOWSHRD end to end on the demonstration post office.

#include <string>
#include <vector>

#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

// Expected even when a title finds no list, since such a run still ends with 0.
constexpr const char* kMineClosing = "SHOWMINE process successful.\n";
// Compared letter by letter with the tool's output, so it stays as it is spelled.
constexpr const char* kShrdClosing = "SHOWSHRD proccess successful.\n";

// A private list of Mary Ann Smith. The blank line closing the block is part of what the tool
// prints for each list; with "/BRIEF" the names and that blank line are left out.
constexpr const char* kBookClub =
    "mailing list: BOOK CLUB\n"
    "   name: Brown, Robert\n"
    "   name: Garcia, Elena\n"
    "\n";
constexpr const char* kProjectAlpha =
    "mailing list: PROJECT ALPHA\n"
    "   name: Lindqvist, Anna\n"
    "   name: Nakamura, Hiroshi\n"
    "\n";
// Titles of public lists begin with '#', and the '#' is printed as part of the title.
constexpr const char* kAllStaff =
    "mailing list: #ALLSTAFF\n"
    "   name: Brown, Robert\n"
    "   name: Garcia, Elena\n"
    "   name: Nakamura, Hiroshi\n"
    "   name: Okafor, Chidi\n"
    "   name: Smith, Mary Ann\n"
    "\n";
constexpr const char* kSales =
    "mailing list: #SALES\n"
    "   name: Lindqvist, Anna\n"
    "   name: Nakamura, Hiroshi\n"
    "   name: Smith, Mary Ann\n"
    "\n";
// The one title with small letters, which the tests need to tell an upper-cased search from one
// taken as typed.
constexpr const char* kSocial =
    "mailing list: #Social\n"
    "   name: Brown, Robert\n"
    "   name: Garcia, Elena\n"
    "\n";

// One run of a tool whose log-in succeeds, so there is no expected error text or exit code to
// give.
struct ListCase {
  const char* what;
  std::vector<std::string> args;
  std::string out;  // between the banner and the closing line
};

class MailingListsTest : public ToolTest {
 protected:
  // Runs each case without input and expects an empty standard error and exit code 0, so a prompt
  // in any case would fail it.
  void RunCases(const char* program, const std::string& banner, const std::string& closing,
                const std::vector<ListCase>& cases) const {
    for (const ListCase& c : cases) {
      SCOPED_TRACE(c.what);
      PO_EXPECT_OUTPUT(Run(program, c.args), banner + c.out + closing, "", 0);
    }
  }
  // Mary's log-in options, followed by those of the case, so that a case names just what it adds.
  std::vector<std::string> Mary(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"/NSmith, Mary Ann", "/Ptulip", DirectoryOption()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(MailingListsTest, ShowMineListsTheUsersOwnLists) {
  PO_BUILD_OR_SKIP();
  // The same log-in as plain words. The name takes three of them; the tool has to find the
  // password as the word before the directory.
  const std::string mary_words[] = {"Smith,", "Mary", "Ann", "tulip", kDriveDirectory};
  std::vector<std::string> words(std::begin(mary_words), std::end(mary_words));
  // Copies the words and puts the title last, after the directory, where SHOWMINE looks for it.
  auto with_title = [&](const std::string& title) {
    std::vector<std::string> args = words;
    args.push_back(title);
    return args;
  };
  // An option's title is upper-cased, so "/ROSTERbook club" finds "BOOK CLUB". A plain word is
  // not, so "project alpha" misses "PROJECT ALPHA". "/ROSTER/BOOK CLUB" looks for "/BOOK CLUB" and
  // finds nothing. A miss prints no message.
  RunCases("showmine", kShowMineBanner, kMineClosing,
           {
               {"every list", Mary(), std::string(kBookClub) + kProjectAlpha},
               {"titles only", Mary({"/BRIEF"}), "mailing list: BOOK CLUB\nmailing list: PROJECT ALPHA\n"},
               {"one list chosen by an option, upper-cased", Mary({"/ROSTERbook club"}), kBookClub},
               {"one list chosen by an option, titles only", Mary({"-rosterproject alpha", "-brief"}),
                "mailing list: PROJECT ALPHA\n"},
               {"one list chosen by a plain word", with_title("PROJECT ALPHA"), kProjectAlpha},
               {"a plain word is taken as typed", with_title("project alpha"), ""},
               // The form of the usage text puts the slash into the title.
               {"the usage text's form finds nothing", Mary({"/ROSTER/BOOK CLUB"}), ""},
               {"a list without participants", {"/NBrown, Robert", "/Poak", DirectoryOption()},
                "mailing list: LUNCH\n   empty\n\n"},
               {"a user without lists", {"/NGarcia, Elena", "/Pmaple", DirectoryOption()},
                "Garcia, Elena has no mailing lists\n"},
           });
}

TEST_F(MailingListsTest, ShowShrdListsThePublicLists) {
  PO_BUILD_OR_SKIP();
  const std::vector<std::string> elena = {"/NGarcia, Elena", "/Pmaple", DirectoryOption()};
  // Captures the log-in by reference and adds to a copy, so one case's options do not reach the
  // next.
  auto elena_with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = elena;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The option "/ROSTERsales" becomes "SALES" and then "#SALES", which exists. "/ROSTERsocial"
  // becomes "#SOCIAL", which does not match "#Social", while the plain word "Social" just gets its
  // '#' and does.
  RunCases("showshrd", kShowShrdBanner, kShrdClosing,
           {
               {"every list", elena, std::string(kAllStaff) + kSales + kSocial},
               {"titles only", elena_with({"/BRIEF"}),
                "mailing list: #ALLSTAFF\nmailing list: #SALES\nmailing list: #Social\n"},
               {"a title without '#' gets one", elena_with({"/ROSTERsales"}), kSales},
               {"a title with '#'", elena_with({"/ROSTER#allstaff", "/BRIEF"}), "mailing list: #ALLSTAFF\n"},
               // The option's value is upper-cased: a title with small letters is never found so.
               {"an upper-cased title misses a list titled in small letters", elena_with({"/ROSTERsocial"}), ""},
               {"a plain word is taken as typed", {"Garcia,", "Elena", "maple", kDriveDirectory, "Social"}, kSocial},
           });
}

TEST_F(MailingListsTest, AnOfficeWithoutPublicLists) {
  SamplePostOfficeSetup plan = DemoPostOffice();
  // Leaves the users and their private lists in place, so the log-in works and only the public
  // lists are missing.
  plan.public_lists.clear();
  PO_BUILD_OR_SKIP(plan);
  PO_EXPECT_OUTPUT(Run("showshrd", {"/NGarcia, Elena", "/Pmaple", DirectoryOption()}),
                   std::string(kShowShrdBanner) + "no mailing lists\n" + kShrdClosing, "", 0);
}

// The third value of each added list marks it hidden. Both are added to the demonstration plan
// before the build.
TEST_F(MailingListsTest, HiddenListsAreSeenByTheAdministratorOnly) {
  SamplePostOfficeSetup plan = DemoPostOffice();
  plan.public_lists.push_back({"#MANAGERS", {"Okafor, Chidi", "Smith, Mary Ann"}, true});
  // Has to go to Mary's own lists, because the last run below logs in as her and expects not to
  // see it.
  plan.private_lists[0].lists.push_back({"ARCHIVE", {"Okafor, Chidi"}, true});
  PO_BUILD_OR_SKIP(plan);
  // The administrator asks with "/ROSTERmanagers", which becomes "#MANAGERS", so this block alone
  // is expected.
  const std::string managers = "mailing list: #MANAGERS\n   name: Okafor, Chidi\n   name: Smith, Mary Ann\n\n";
  // The first user of the office is its administrator.
  PO_EXPECT_OUTPUT(Run("showshrd", {"/NOkafor, Chidi", "/Pbaobab", DirectoryOption(), "/ROSTERmanagers"}),
                   std::string(kShowShrdBanner) + managers + kShrdClosing, "", 0);
  // The same three titles as without the hidden list, and no hint that a fourth exists.
  PO_EXPECT_OUTPUT(Run("showshrd", {"/NGarcia, Elena", "/Pmaple", DirectoryOption(), "/BRIEF"}),
                   std::string(kShowShrdBanner) + "mailing list: #ALLSTAFF\nmailing list: #SALES\nmailing list: #Social\n" +
                       kShrdClosing,
                   "", 0);
  // A user's own hidden list is hidden from the user too.
  PO_EXPECT_OUTPUT(Run("showmine", Mary({"/BRIEF"})),
                   std::string(kShowMineBanner) + "mailing list: BOOK CLUB\nmailing list: PROJECT ALPHA\n" + kMineClosing,
                   "", 0);
}

}  // namespace
}  // namespace po::test
