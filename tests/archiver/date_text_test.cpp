// SHELVER's dates and times, and their agreement with the mail engine's.

#include "archiver/date_text.h"

#include <gtest/gtest.h>

#include "archiver/resource_texts.h"
#include "engine/base/date_time.h"
#include "platform/fault_env.h"
#include "tests/support/temp_dir.h"

namespace po::archiver {
namespace {

std::uint32_t Packed(int day, int month, int year_byte) {
  return static_cast<std::uint32_t>(day | month << 8 | year_byte << 16);
}

// Texts without a resource file: the built-in ones (its error line is
// printed once, which these tests do not look at).
class BuiltInTexts : public ::testing::Test {
 protected:
  test::TempDir dir_;
  ResourceTexts texts_{dir_.File("NONE.RI")};
};

TEST(ArchiverDateTest, DatesFollowTheCountryOrder) {
  const std::uint32_t march_14_2005 = Packed(14, 3, 105);
  struct Case {
    std::uint16_t order;
    const char* text;
  };
  for (const Case& c : {Case{0, "3/14/105"}, Case{1, "14/3/105"}, Case{2, "105/3/14"}, Case{7, "3/14/105"}}) {
    EXPECT_EQ(FormatDateText(march_14_2005, CountrySettings{c.order, 0}), c.text) << c.order;
  }
  EXPECT_EQ(DayNumberOfDate(march_14_2005), DayNumberOfDate(Packed(14, 3, 5)));
}

TEST_F(BuiltInTexts, TimesOnBothClocks) {
  struct Case {
    int hour;
    int minute;
    std::uint8_t format;
    const char* text;
  };
  for (const Case& c : {Case{0, 5, 0, "12:05AM"}, Case{0, 5, 1, "0:05"}, Case{12, 0, 0, "12:00PM"},
                        Case{23, 59, 0, "11:59PM"}, Case{23, 59, 1, "23:59"}}) {
    const auto packed = static_cast<std::uint32_t>(c.minute << 8 | c.hour << 16);
    EXPECT_EQ(FormatTimeText(packed, texts_, CountrySettings{0, c.format}), c.text);
  }
}

// SHELVER writes 2028 as the byte 128; read as a signed byte it would fall
// back before 1978 and make every password look long expired.
TEST(ArchiverDateTest, DayNumbersMatchTheEngineInBothYearForms) {
  for (int year : {2000, 2005, 2027, 2028, 2077}) {
    for (int month : {1, 2, 3, 12}) {
      const std::uint32_t ours = Packed(28, month, year - 1900);
      const std::uint32_t engines = Packed(28, month, year - 2000);
      const std::int32_t expected = DayNumber(DateStamp(engines));
      EXPECT_EQ(DayNumberOfDate(ours), expected) << year << "/" << month;
      EXPECT_EQ(DayNumberOfDate(engines), expected) << year << "/" << month;
    }
  }
  EXPECT_EQ(DayNumberOfDate(Packed(1, 1, 78)), 0);
  EXPECT_EQ(DayNumberOfDate(Packed(1, 1, 128)) - DayNumberOfDate(Packed(31, 12, 127)), 1);
  // A damaged month byte reads nothing outside the month table.
  EXPECT_EQ(DayNumberOfDate(Packed(1, 200, 100)), DayNumberOfDate(Packed(1, 1, 100)));
}

TEST(ArchiverDateTest, TodayIsStoredWithTheYearFrom1900) {
  FaultEnv env(CurrentEnv());
  ScopedEnv scoped(&env);
  LocalTime now;
  now.year = 2028;
  now.month = 2;
  now.day = 29;
  now.hour = 17;
  now.minute = 4;
  now.second = 9;
  env.PinClock(now);
  EXPECT_EQ(GetDosDate(), Packed(29, 2, 128));
  EXPECT_EQ(GetDosTime(), static_cast<std::uint32_t>(9 | 4 << 8 | 17 << 16));
}

}  // namespace
}  // namespace po::archiver
