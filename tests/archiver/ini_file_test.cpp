// SHELVER's configuration file: where it is found and how a key is read.

#include "archiver/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

std::string ValueIn(const std::string& text, const std::string& section = "", const std::string& key = "CMD") {
  IniFile ini;
  ini.SetText(text);
  return ini.GetValue(section, key, "<none>", kMaxIniValue);
}

TEST(IniFileTest, KeyLookups) {
  struct Case {
    const char* what;
    std::string text;
    std::string value;
  };
  // Blanks around '=' are dropped but those at the end of the value are kept. A byte 0xBE or 0xFF
  // ends the value. The 0xBE literal is split in two because the D and E after it are hexadecimal
  // digits and would be taken into the escape.
  const Case cases[] = {
      {"plain", "[]\r\nCMD=/FOLDERS\r\n", "/FOLDERS"},
      {"lower-case key, blanks around '='", "[]\ncmd \t=  \t/FOLDERS  \n", "/FOLDERS  "},
      {"other section", "[SHELVER]\nCMD=/FOLDERS\n", "<none>"},
      {"section after another", "[X]\nCMD=a\n[]\nCMD=b\n", "b"},
      {"first of two", "[]\nCMD=a\nCMD=b\n", "a"},
      {"comment and blank lines", "[]\n;CMD=a\n\n\r\nCMD=b", "b"},
      {"line without '='", "[]\nCMD\nCMD=b\n", "b"},
      {"next section ends it", "[]\nX=1\n[Y]\nCMD=b\n", "<none>"},
      {"ends at 0xBE", "[]\nCMD=/FOL\xBE" "DERS\n", "/FOL"},
      {"ends at 0xFF", "[]\nCMD=/F\xFFOLDERS", "/F"},
      {"empty value", "[]\nCMD=\n", ""},
      {"no section", "CMD=a\n", "<none>"},
      {"unclosed section", "[\nCMD=a\n", "<none>"},
      {"empty text", "", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueIn(c.text), c.value) << c.what;
}

TEST(IniFileTest, LongAndOddInputStaysInBounds) {
  const std::string long_value(5000, 'v');
  EXPECT_EQ(ValueIn("[]\nCMD=" + long_value + "\n"), std::string(kMaxIniValue, 'v'));
  IniFile ini;
  ini.SetText("[]\nCMD=" + long_value);
  // The value is cut to kMaxIniValue, while this receives its uncut length, 5000. The text has no
  // line end, so the value runs to the end of the text.
  std::size_t full = 0;
  EXPECT_EQ(ini.GetValue("", "CMD", "", kMaxIniValue, &full).size(), kMaxIniValue);
  EXPECT_EQ(full, long_value.size());
  const std::string long_key(300, 'K');
  EXPECT_EQ(ValueIn("[]\n" + long_key + "=x\n", "", long_key), "x");
  EXPECT_EQ(ValueIn("[" + std::string(10000, 's') + "]\nCMD=x\n"), "<none>");
  // Bytes of 0xFF ahead of the section do not stop the search, unlike those inside a value.
  EXPECT_EQ(ValueIn(std::string(3000, '\xFF') + "[]\nCMD=x"), "x");
  EXPECT_EQ(ValueIn("[[[[]]]]\n=\n==\n[]\n="), "<none>");
  EXPECT_EQ(ValueIn("[]"), "<none>");
  EXPECT_EQ(ValueIn("[]\nCMD="), "");
}

TEST(IniFileTest, FindsTheFileByTwconfigOrInTheProgramDirectory) {
  test::TempDir dir;
  dir.WriteFile("TARNWICK.INI", "[]\nCMD=/FOLDERS\n");
  dir.WriteFile("other.ini", "[]\nCMD=/ARCHIVE/X\n");
  dir.WriteFile("empty.ini", "");
  struct Case {
    std::optional<std::string> twconfig;
    std::string value;
  };
  // Only a file that exists and is not empty replaces TARNWICK.INI; with the variable unset, or
  // naming a missing or empty file, the one in the program directory is read.
  for (const Case& c : {Case{std::nullopt, "/FOLDERS"}, Case{dir.File("other.ini"), "/ARCHIVE/X"},
                        Case{dir.File("missing.ini"), "/FOLDERS"}, Case{dir.File("empty.ini"), "/FOLDERS"},
                        Case{"", "/FOLDERS"}}) {
    test::ScopedVariable variable("TWCONFIG", c.twconfig);
    IniFile ini;
    EXPECT_EQ(ini.Read(dir.path() + "/"), ini_result::kRead);
    EXPECT_EQ(ini.GetValue("", "CMD", "", kMaxIniValue), c.value);
    // A second read on the same object reports that the file is already loaded.
    EXPECT_EQ(ini.Read(dir.path() + "/"), ini_result::kAlreadyLoaded);
  }
  // With the variable unset and a directory that does not exist there is nothing to read; lookups
  // then still work and give the caller's default.
  test::ScopedVariable variable("TWCONFIG", std::nullopt);
  IniFile none;
  EXPECT_EQ(none.Read(dir.path() + "/missing/"), ini_result::kNoFile);
  EXPECT_EQ(none.path(), "");
  EXPECT_EQ(none.GetValue("", "CMD", "dflt", kMaxIniValue), "dflt");
}

}  // namespace
}  // namespace po::archiver
