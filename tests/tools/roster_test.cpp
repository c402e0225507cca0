// ROSTER end to end: which public lists hold the logged-in user.

#include <string>

#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

constexpr const char* kClosing = "ROSTER process successful.\n";

class RosterTest : public ToolTest {
 protected:
  void ExpectListed(const std::string& name, const std::string& password, const std::string& lines) const {
    SCOPED_TRACE(name);
    PO_EXPECT_OUTPUT(Run("roster", {"/N" + name, "/P" + password, DirectoryOption()}),
                     kRosterBanner + lines + kClosing, "", 0);
  }
};

TEST_F(RosterTest, NamesEveryPublicListThatHoldsTheUser) {
  PO_BUILD_OR_SKIP();
  // First name first is looked up last name first; the name is shown as given.
  ExpectListed("Mary Ann Smith", "tulip",
               "\"Mary Ann Smith\" is in mailing list \"#ALLSTAFF\"\n"
               "\"Mary Ann Smith\" is in mailing list \"#SALES\"\n");
  ExpectListed("robert brown", "oak",
               "\"robert brown\" is in mailing list \"#ALLSTAFF\"\n"
               "\"robert brown\" is in mailing list \"#Social\"\n");
  // A name with a comma is looked up as it stands.
  ExpectListed("Nakamura, Hiroshi", "sakura",
               "\"Nakamura, Hiroshi\" is in mailing list \"#ALLSTAFF\"\n"
               "\"Nakamura, Hiroshi\" is in mailing list \"#SALES\"\n");
}

TEST_F(RosterTest, EverySpellingThatLogsInFindsTheUsersLists) {
  PO_BUILD_OR_SKIP();
  // The lists hold the directory's own name; the name is shown as typed.
  ExpectListed("Garcia,Elena", "maple",
               "\"Garcia,Elena\" is in mailing list \"#ALLSTAFF\"\n"
               "\"Garcia,Elena\" is in mailing list \"#Social\"\n");
  // (The option parser drops the value's trailing blanks.)
  ExpectListed(" Elena  Garcia ", "maple",
               "\" Elena  Garcia\" is in mailing list \"#ALLSTAFF\"\n"
               "\" Elena  Garcia\" is in mailing list \"#Social\"\n");
  ExpectListed("garcia ,  elena", "maple",
               "\"garcia ,  elena\" is in mailing list \"#ALLSTAFF\"\n"
               "\"garcia ,  elena\" is in mailing list \"#Social\"\n");
  // An alias logs in as the user it names, and finds that user's lists.
  ExpectListed("Bob", "oak",
               "\"Bob\" is in mailing list \"#ALLSTAFF\"\n"
               "\"Bob\" is in mailing list \"#Social\"\n");
}

TEST_F(RosterTest, AUserInNoList) {
  PO_BUILD_OR_SKIP();
  ExpectListed("Kowalski, Jan", "birch", "\"Kowalski, Jan\" is not in any public mailing lists\n");
}

TEST_F(RosterTest, AnOfficeWithoutLists) {
  SamplePostOfficeSetup plan = DemoPostOffice();
  plan.public_lists.clear();
  PO_BUILD_OR_SKIP(plan);
  ExpectListed("Garcia, Elena", "maple",
               "no mailing lists in this post office\n"
               "\"Garcia, Elena\" is not in any public mailing lists\n");
}

TEST_F(RosterTest, AHiddenListCountsForTheAdministratorOnly) {
  SamplePostOfficeSetup plan = DemoPostOffice();
  plan.public_lists.push_back({"#MANAGERS", {"Okafor, Chidi", "Kowalski, Jan"}, true});
  PO_BUILD_OR_SKIP(plan);
  ExpectListed("Kowalski, Jan", "birch", "\"Kowalski, Jan\" is not in any public mailing lists\n");
  ExpectListed("Chidi Okafor", "baobab",
               "\"Chidi Okafor\" is in mailing list \"#ALLSTAFF\"\n"
               "\"Chidi Okafor\" is in mailing list \"#MANAGERS\"\n");
}

}  // namespace
}  // namespace po::test
