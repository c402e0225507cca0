/*
 * Checks the way from a DOS file name to a host path. A name first has its drive replaced from a
 * variable and its separators turned, then each component is matched against the disk without
 * regard to case. The later tests go through PosixEnv, where creating a file and asking for free
 * space depend on both steps.
 */
#include "platform/dos_path.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace po {
namespace {

std::optional<std::string> Vars(const std::string& name) {
  // One directory has no trailing slash and the other has one, so joining must add a separator for
  // M and must not double it for Q.
  if (name == "DOSDRIVE_M") return std::string("/srv/mail");
  if (name == "DOSDRIVE_Q") return std::string("/q/");
  return std::nullopt;
}

// The drive letter is looked up in upper case, but the rest of the name keeps its case. "M:TWDATA"
// counts from the drive's directory just as "M:\\TWDATA" does, and a drive without a variable
// gives no name at all.
TEST(MapDosName, DrivesAndSeparators) {
  struct Case { const char* in; std::optional<std::string> out; } cases[] = {
      {"M:\\TWDATA", "/srv/mail/TWDATA"},
      {"m:\\twdata\\dirvault", "/srv/mail/twdata/dirvault"},
      {"M:TWDATA", "/srv/mail/TWDATA"},
      {"Q:\\x", "/q/x"},
      {"Z:\\TWDATA", std::nullopt},
      {"data\\po/dirvault", "data/po/dirvault"},
      {"/abs/path", "/abs/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapDosName(c.in, Vars), c.out) << c.in;
}

TEST(ResolveCaseBlind, MatchesEveryComponentIgnoringCase) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("TwData"));
  dir.WriteFile("TwData/DIRVAULT", "x");
  EXPECT_EQ(ResolveCaseBlind(dir.path() + "/twdata/dirvault"), dir.path() + "/TwData/DIRVAULT");
  // A file that does not exist keeps the name as given, in the matched directory.
  EXPECT_EQ(ResolveCaseBlind(dir.path() + "/TWDATA/msgvault"), dir.path() + "/TwData/msgvault");
  EXPECT_EQ(ResolveCaseBlind(dir.path() + "/none/msgvault"), dir.path() + "/none/msgvault");
  // Doubled and trailing separators, and the "." and ".." components.
  EXPECT_EQ(ResolveCaseBlind(dir.path() + "//twdata/"), dir.path() + "/TwData/");
  // The dot components stay in the result and matching goes on behind them; nothing is folded
  // away.
  EXPECT_EQ(ResolveCaseBlind(dir.path() + "/twdata/./../TWDATA/dirVault"),
            dir.path() + "/TwData/./../TwData/DIRVAULT");
  // Once a component has no match, the rest stays as given.
  EXPECT_EQ(ResolveCaseBlind(dir.path() + "/NONE/Twdata/x/"), dir.path() + "/NONE/Twdata/x/");
}

TEST(PosixEnv, CreateFindsAFileOfAnotherCase) {
  test::TempDir dir;
  dir.WriteFile("DIRVAULT", "old");
  Env* env = PosixEnv();
  FileHandle h = kNoHandle;
  ASSERT_EQ(env->Create(dir.path() + "\\dirvault", &h), kDosOk);
  ASSERT_NE(h, kNoHandle);
  std::uint32_t put = 0;
  env->Write(h, "new", 3, &put);
  env->Close(h);
  EXPECT_EQ(dir.ReadFile("DIRVAULT"), "new");
  // On a file system that ignores case both names exist as one file, so only a second, separate
  // file counts as a failure.
  EXPECT_FALSE(std::filesystem::exists(dir.File("dirvault")) &&
               !std::filesystem::equivalent(dir.File("dirvault"), dir.File("DIRVAULT")));
}

// A name that does not exist yet asks the nearest directory above it that
// does; a drive that is not mapped has no free space to tell.
TEST(PosixEnv, DiskFreeOfNamesThatDoNotExistYet) {
  test::TempDir dir;
  Env* env = PosixEnv();
  for (const std::string& name : {dir.path() + "/new/deeper/file", dir.path() + "/", std::string("nothing/here"),
                                   std::string("")}) {
    auto bytes = env->DiskFree(name);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_LE(*bytes, 0xFFFFFFFFull) << name;
  }
  // Removes any mapping of Y that the surrounding environment may hold.
  test::ScopedVariable unmapped("DOSDRIVE_Y", std::nullopt);
  EXPECT_EQ(env->DiskFree("Y:\\TWDATA"), std::nullopt);
}

}  // namespace
}  // namespace po
