// The built shelver finding and opening the post office: where the
// directory comes from, the fall-backs and prompts, the shut-down flag and
// the version checks, on post offices made through the mail engine.

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "tests/archiver/shelver_post_office.h"
#include "tests/support/post_office_builder.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

const std::string kBanner = "\nSHELVER  1.0\n\n";
// Logged in, the job asks for the folder title; the end of the input is
// Escape there.
const std::string kJob = "folder title: \n";
constexpr int kJobExit = 2;
const std::string kPrompt = "Post office directory: \n";
const std::string kCannot = "post office cannot be accessed\n";
// Two words for the name and one for the password. A further plain word is taken as the directory.
const std::vector<std::string> kElena = {"Elena", "Garcia", "maple"};
// The cases add their offsets to this position when they change single bytes of the post office's
// record in dirvault.
constexpr std::uint32_t kPostOfficeRecord = test::PostOfficeBuilder::kPostOfficeRecord;

std::vector<std::string> With(std::vector<std::string> words, const std::string& more) {
  words.push_back(more);
  return words;
}

// One way of naming or spoiling the post office, with the text and exit code it must lead to. The
// function in before works on the finished files ahead of the run.
struct OpeningCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  // Holds the short keys "M" and "M-TWDATA", which the loop below turns into real variables. Any
  // other string is dropped there.
  std::vector<std::string> env;
  std::function<void(ShelverPostOffice&)> before;
  std::string out;
  int exit_code;
};

class ShelverOpeningTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ShelverOpeningTest, OpeningCases) {
  // 3 characters and 65 make 68. As a plain word or option value this length is reported as too
  // long, while a typed line of 68 characters just brings the prompt again.
  const std::string too_long = "P:\\" + std::string(65, 'd');
  // The cases on attempts end their input with the right directory, which must stay unread. A bad
  // plain word and two typed lines make three attempts. With the option, two silent attempts come
  // first, then P:\b, P:\c and P:\d make five.
  const OpeningCase cases[] = {
      {"the root of M: when M:\\TWDATA is missing; the last word stays the password", kElena, "", {"M"}, {}, kJob, kJobExit},
      {"M:\\TWDATA itself", kElena, "", {"M-TWDATA"}, {}, kJob, kJobExit},
      {"the directory as the last plain word", With(kElena, "P:\\"), "", {}, {}, kJob, kJobExit},
      {"the directory without its backslash", With(kElena, "P:"), "", {}, {}, kJob, kJobExit},
      {"the \"D*\" option", {"/DP:\\", "/NGarcia,Elena", "/Pmaple"}, "", {}, {}, kJob, kJobExit},
      {"version byte 0 admits, 1 refuses", With(kElena, "P:\\"), "", {},
       [](ShelverPostOffice& po) { po.SetDirvaultByte(kPostOfficeRecord + 62, 1); },
       "Newer program version is required.\n", 1},
      {"a read-only post office", With(kElena, "P:\\"), "", {},
       [](ShelverPostOffice& po) { po.SetDirvaultByte(kPostOfficeRecord + 46, 8); }, kJob, kJobExit},
      {"shut down (the flag file in small letters)", With(kElena, "P:\\"), "", {},
       [](ShelverPostOffice& po) { std::ofstream(po.File("twpodown")) << ""; }, "Post office is shut down.\n", 2},
      {"level 5", With(kElena, "P:\\"), "", {}, [](ShelverPostOffice& po) { po.SetDirvaultWord(118, 5); },
       "Incompatible database.\n", 1},
      {"no message database", With(kElena, "P:\\"), "", {},
       [](ShelverPostOffice& po) { std::filesystem::remove(po.File("msgvault")); }, kCannot + kPrompt, 2},
      {"a bad directory, then Escape at the prompt", With(kElena, "P:\\nowhere"), "", {}, {}, kCannot + kPrompt, 2},
      {"a bad directory, then the right one typed", {"P:\\nowhere"}, "P:\\\nSmith, Jane\nwinter42\n", {}, {},
       kCannot + kPrompt + "Name: \nPassword: \n" + kJob, kJobExit},
      {"three attempts of a plain word", {"P:\\a"}, "P:\\b\nP:\\c\nP:\\\n", {}, {},
       kCannot + kPrompt + kCannot + kPrompt + kCannot, 1},
      {"five attempts of the option, two silent", {"/DQ:\\x"}, "P:\\b\nP:\\c\nP:\\d\nP:\\\n", {}, {},
       kPrompt + kCannot + kPrompt + kCannot + kPrompt + kCannot, 1},
      {"the option's drive serves", {"/DP:\\nowhere", "/NGarcia,Elena", "/Pmaple"}, "", {}, {}, kJob, kJobExit},
      {"a directory word too long", With(kElena, too_long), "P:\\\n", {}, {},
       "Database drive/dir. name too long." + kPrompt + kJob, kJobExit},
      {"a \"D*\" value too long", {"/D" + too_long, "/NGarcia,Elena", "/Pmaple"}, "P:\\\n", {}, {},
       "Database drive/dir. name too long." + kPrompt + kJob, kJobExit},
      {"a line longer than the field is asked again", {"P:\\nowhere"}, std::string(68, 'x') + "\n", {}, {},
       kCannot + kPrompt + kPrompt, 2},
  };
  for (const OpeningCase& c : cases) {
    // Made anew for each case, since before may remove files or change dirvault.
    ShelverPostOffice po(GetParam());
    if (c.before) c.before(po);
    std::vector<std::string> env;
    // Declared outside the inner loop because the M: drive may point into it until Run has
    // returned.
    test::TempDir drive_root;
    for (const std::string& e : c.env) {
      // The root of M: is then the post office itself, with no TWDATA directory below it.
      if (e == "M") env.push_back("DOSDRIVE_M=" + po.directory());
      if (e == "M-TWDATA") {
        // The link has its name in small letters, so this case also shows that M:\TWDATA is found
        // whatever the case of the name on disk.
        std::filesystem::create_directory_symlink(po.directory(), drive_root.File("twdata"));
        env.push_back("DOSDRIVE_M=" + drive_root.path());
      }
    }
    const test::ToolOutput output = po.Run(c.args, c.input, env);
    EXPECT_EQ(output.out, kBanner + c.out) << c.what;
    EXPECT_EQ(output.err, "") << c.what;
    EXPECT_EQ(output.exit_code, c.exit_code) << c.what;
  }
}

// Opening is tried with kind 1 too, which the log-in tests leave out.
INSTANTIATE_TEST_SUITE_P(CipherKinds, ShelverOpeningTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace po::archiver
