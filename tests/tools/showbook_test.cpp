// SHOWBOOK end to end: the listing, its filters and its line format.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/files/page_table.h"
#include "engine/files/user_pt.h"
#include "tests/tools/demo_listing.h"
#include "tests/tools/tool_fixture.h"

namespace po::test {
namespace {

class ShowBookTest : public ToolTest {
 protected:
  ToolOutput List(std::vector<std::string> options) const {
    std::vector<std::string> args = {"/NGarcia, Elena", "/Pmaple", DirectoryOption()};
    args.insert(args.end(), options.begin(), options.end());
    return Run("showbook", args);
  }
};

// The lines of the demonstration listing whose location letter (column 41)
// is one of `letters`; with `brief` the names alone.
std::string DemoLines(const std::string& letters, bool brief = false) {
  std::istringstream lines(kDemoListing);
  std::string selected;
  for (std::string line; std::getline(lines, line);) {
    if (letters.find(line[40]) == std::string::npos) continue;
    if (brief) line = line.substr(0, line.find_last_not_of(' ', 39) + 1);
    selected += line + "\n";
  }
  return selected;
}

// Unhooks the whole chain of directory entries from dirvault's header and
// post office record, as a station emptying the directory would leave it,
// while the name index still finds the users: the only state in which a
// logged-in user sees no entry.
void UnhookDirectoryChain(const std::string& office) {
  constexpr DBP kFirstEntry = 10;
  constexpr DBP kPostOfficeRecordLink = 124;
  std::unique_ptr<Session> session(CreateSession(office.c_str()));
  ASSERT_EQ(session->OpenPostOffice(), err::kOk);
  PageTable& dirvault = *session->post_office_table();
  UpdateScope update(dirvault);
  dirvault.WriteLong(kFirstEntry, 0);
  dirvault.WriteLong(dirvault.ReadLong(kPostOfficeRecordLink), 0);  // its last entry
  update.Commit();
  session->ClosePostOffice();
}

std::string Listed(const std::string& lines) { return kShowBookBanner + lines + kShowBookClosing; }

TEST_F(ShowBookTest, EveryEntryInLinesOfSeventyNineCharacters) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  const ToolOutput output = List({});
  PO_EXPECT_OUTPUT(output, Listed(kDemoListing), "", 0);
  std::istringstream lines(kDemoListing);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.size(), 79u) << line;
}

TEST_F(ShowBookTest, LocationOptionsSelectTheirLetters) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  struct Case {
    std::vector<std::string> options;
    const char* letters;
  };
  const Case cases[] = {
      {{"/L"}, "L"},
      // R selects the remote users reached through a hub, S the others.
      {{"/R"}, "r"},
      {{"/S"}, "R"},
      {{"/R", "/S"}, "rR"},
      {{"/P"}, "P"},
      {{"/H"}, "p"},
      {{"/A"}, "a"},
      {{"/P", "/H", "/A"}, "Ppa"},
      {{"-l", "-a"}, "La"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    PO_EXPECT_OUTPUT(List(c.options), Listed(DemoLines(c.letters)), "", 0);
  }
}

TEST_F(ShowBookTest, EmptyArgumentsChangeNothing) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  // "$OPT" of a script with OPT empty, before, between and after the others.
  PO_EXPECT_OUTPUT(Run("showbook", {"", "/A", "/NGarcia, Elena", "", "/Pmaple", DirectoryOption(), ""}),
                   Listed(DemoLines("a")), "", 0);
  PO_EXPECT_OUTPUT(Run("showbook", {"Garcia,", "", "Elena", "maple", kDriveDirectory, "", "BRIEF"}),
                   Listed(DemoLines("LrPRpa", true)), "", 0);
}

TEST_F(ShowBookTest, BriefListsTheNamesOnly) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  PO_EXPECT_OUTPUT(List({"/BRIEF"}), Listed(DemoLines("LrPRpa", true)), "", 0);
  PO_EXPECT_OUTPUT(List({"/BRIEF", "/L"}), Listed(DemoLines("L", true)), "", 0);
  // A plain word equal to a bare option name is that option.
  PO_EXPECT_OUTPUT(Run("showbook", {"Garcia,", "Elena", "maple", kDriveDirectory, "BRIEF"}),
                   Listed(DemoLines("LrPRpa", true)), "", 0);
}

TEST_F(ShowBookTest, LongNamesAreCutToThirtyEightCharacters) {
  SamplePostOfficeSetup plan;
  const std::string long_name = "Featherstonehaugh-Cholmondeley, Bartholomew Alexan";
  ASSERT_EQ(long_name.size(), 50u);
  plan.entries = {{long_name, 'L', "", "A comment longer than its column", "quill"}};
  PO_BUILD_OR_SKIP(plan);
  // The first 38 characters and two blanks.
  const std::string shown = "Featherstonehaugh-Cholmondeley, Bartho  L                    A comment longer  \n";
  ASSERT_EQ(shown.size(), 80u);
  PO_EXPECT_OUTPUT(Run("showbook", {"/N" + long_name, "/Pquill", DirectoryOption()}), Listed(shown), "", 0);
}

TEST_F(ShowBookTest, ADirectoryWithoutEntries) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  UnhookDirectoryChain(office());
  PO_EXPECT_OUTPUT(List({}), Listed("directory is empty\n"), "", 0);
}

// Makes the second entry of the chain its own successor, as a damaged
// copy of dirvault may have it; gives the file's length.
std::uint32_t LoopSecondEntry(const std::string& office) {
  constexpr DBP kFirstEntry = 10;
  std::unique_ptr<Session> session(CreateSession(office.c_str()));
  EXPECT_EQ(session->OpenPostOffice(), err::kOk);
  PageTable& dirvault = *session->post_office_table();
  UpdateScope update(dirvault);
  const DBP second = dirvault.ReadLong(dirvault.ReadLong(kFirstEntry));
  EXPECT_NE(second, 0u);
  dirvault.WriteLong(second, second);
  update.Commit();
  const std::uint32_t length = dirvault.Length();
  session->ClosePostOffice();
  return length;
}

TEST_F(ShowBookTest, AnEntryThatIsItsOwnSuccessorEndsTheListingWithTheFatalError) {
  PO_BUILD_OR_SKIP(DemoDirectory());
  const std::uint32_t length = LoopSecondEntry(office());
  const ToolOutput output = List({});
  // The walk ends once it has made more moves than the file holds entries:
  // the fatal -27, named on standard error, whose low eight bits are the
  // exit status.
  EXPECT_EQ(output.exit_code, 256 - 27);
  EXPECT_EQ(output.err, "fatal error: DBP out of range\n");
  std::istringstream demo(kDemoListing);
  std::string first;
  std::string second;
  std::getline(demo, first);
  std::getline(demo, second);
  const std::string banner = kShowBookBanner;
  ASSERT_EQ(output.out.compare(0, banner.size(), banner), 0);
  std::istringstream lines(output.out.substr(banner.size()));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, first);
  std::size_t repeats = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line, second);
    ++repeats;
  }
  EXPECT_GE(repeats, 1u);
  EXPECT_LE(repeats, length / 38 + 2);
}

TEST_F(ShowBookTest, CodePageNamesShowAsUtf8OnAUtf8Locale) {
  SamplePostOfficeSetup plan;
  // Stored in code page 437: u and o with diaeresis are 0x81 and 0x94.
  plan.entries = {{"M\x81ller, J\x81rgen", 'L', "", "K\x94ln", "rhein"}};
  PO_BUILD_OR_SKIP(plan);
  const std::string line = "M\u00fcller, J\u00fcrgen" + std::string(26, ' ') + "L  " + std::string(18, ' ') +
                           "K\u00f6ln" + std::string(14, ' ') + "\n";
  // The name is typed in UTF-8 too.
  PO_EXPECT_OUTPUT(Run("showbook", {"/NM\u00fcller, J\u00fcrgen", "/Prhein", DirectoryOption()}, "",
                       {"LC_ALL=C.UTF-8"}),
                   Listed(line), "", 0);
}

// A comment that would colour the screen (CSI), swallow the lines after it
// (an unfinished OSC title) and act as C1 controls on an 8-bit terminal.
TEST_F(ShowBookTest, StoredControlBytesShowAsStandIns) {
  SamplePostOfficeSetup plan;
  plan.entries = {{"Mallory, Eve", 'L', "", "\x1B[31mR\x1B]2;T\x9B\x90\x7F", "ink"}};
  PO_BUILD_OR_SKIP(plan);
  const std::string name = "Mallory, Eve" + std::string(28, ' ') + "L  " + std::string(18, ' ');
  const std::vector<std::string> args = {"/NMallory, Eve", "/Pink", DirectoryOption()};
  struct Case {
    const char* locale;
    std::string comment;
  } cases[] = {
      {"LC_ALL=C", "?[31mR?]2;T???    "},
      {"LC_ALL=C.UTF-8", "\u2190[31mR\u2190]2;T\u00a2\u00c9\u2302    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const ToolOutput output = Run("showbook", args, "", {c.locale});
    PO_EXPECT_OUTPUT(output, Listed(name + c.comment + "\n"), "", 0);
    for (char ch : output.out) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F && !(c.comment[0] == '?' && b >= 0x80))) << int(b);
    }
  }
}

}  // namespace
}  // namespace po::test
