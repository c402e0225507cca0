/*
 * Checks dates and times packed into four bytes, the count of days from 1 January 1978, the log's
 * text forms and the clock. The year is kept in one byte, 78 to 99 for the 1900s and small values
 * from 2000 on, so dates on both sides of the century must be compared by day number and not by
 * packed value.
 */
#include "engine/base/date_time.h"

#include <gtest/gtest.h>

#include "platform/fault_env.h"

namespace po {
namespace {

struct DayCase {
  int day, month, year_byte;
  std::int32_t number;
};

TEST(DayNumberTest, CountsFromFirstJanuary1978) {
  const DayCase cases[] = {
      {1, 1, 78, 0},    {1, 1, 80, 730},   {29, 2, 80, 789},  {1, 3, 80, 790},  {31, 12, 99, 8034},
      {1, 1, 0, 8035},  {1, 1, 100, 8035}, {14, 3, 5, 9934},  {14, 3, 105, 9934}, {1, 3, 0, 8095},
  };
  // 1 January 1980 is 2 * 365 = 730, and 29 February adds 31 + 28 to give 789. Year bytes 0 and
  // 100 both mean 2000: 22 * 365 + 5 leap days = 8035.
  for (const DayCase& c : cases) {
    EXPECT_EQ(DayNumber(DateStamp::FromParts(c.day, c.month, c.year_byte)), c.number)
        << c.day << "/" << c.month << "/" << c.year_byte;
  }
}

TEST(DayNumberTest, DaysBetweenCrossesTheCentury) {
  EXPECT_EQ(DaysBetween(DateStamp::FromParts(31, 12, 99), DateStamp::FromParts(1, 1, 0)), 1);
  EXPECT_EQ(DaysBetween(DateStamp::FromParts(1, 1, 0), DateStamp::FromParts(31, 12, 99)), -1);
}

TEST(DayNumberTest, DamagedDatesGiveANumberWithoutReadingPastTheTable) {
  // Months such as 255 and 13 lie outside a table of twelve. The calls need only return, and their
  // results are not compared.
  for (std::uint32_t packed : {0u, 0xFFFFFFFFu, 0x00630D20u, 0x00050000u}) {
    DayNumber(DateStamp(packed));
  }
  // Month 0 counts as January.
  EXPECT_EQ(DayNumber(DateStamp::FromParts(1, 0, 80)), DayNumber(DateStamp::FromParts(1, 1, 80)));
}

TEST(StampTest, PacksAsLittleEndianRecords) {
  const DateStamp date = DateStamp::FromParts(14, 3, 5);
  // The day is the lowest byte: 14 is 0E, then month 03 and year 05.
  EXPECT_EQ(date.Packed(), 0x0005030Eu);
  std::uint8_t bytes[4];
  date.Encode(bytes);
  EXPECT_EQ(bytes[0], 14);
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[2], 5);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(DateStamp::Decode(bytes), date);
  EXPECT_EQ(DateStamp(0x0005030Eu), date);

  const TimeStamp time = TimeStamp::FromParts(23, 59, 7);
  // The second is lowest here: 07, then 59 as 3B and 23 as 17.
  EXPECT_EQ(time.Packed(), 0x00173B07u);
  EXPECT_EQ(TimeStamp(0x00173B07u), time);
}

TEST(TextTest, DatesAndTimesPrintAsTheLogWritesThem) {
  // Month first, no leading zeros, and the year byte as it stands, so 2005 prints as 5.
  EXPECT_EQ(FormatDate(DateStamp::FromParts(14, 3, 5)), "3/14/5");
  EXPECT_EQ(FormatDate(DateStamp::FromParts(7, 7, 98)), "7/7/98");
  // Hour 0 prints as 12 AM and hour 12 as 12 PM; the minutes keep two digits.
  EXPECT_EQ(FormatTime(TimeStamp::FromParts(0, 5, 0)), "12:05AM");
  EXPECT_EQ(FormatTime(TimeStamp::FromParts(12, 0, 0)), "12:00PM");
  EXPECT_EQ(FormatTime(TimeStamp::FromParts(23, 59, 0)), "11:59PM");
  EXPECT_EQ(FormatTime(TimeStamp::FromParts(9, 7, 30)), "9:07AM");
  EXPECT_EQ(FormatDateTime(DateStamp::FromParts(1, 12, 99), TimeStamp::FromParts(13, 30, 0)), "12/1/99 1:30PM");
}

TEST(ClockTest, TodayAndNowComeFromTheEnvironmentWithTheYearReduced) {
  FaultEnv env(PosixEnv());
  ScopedEnv scoped(&env);
  LocalTime t{.year = 2005, .month = 3, .day = 14, .hour = 0, .minute = 5, .second = 9, .hundredths = 99};
  env.PinClock(t);
  EXPECT_EQ(Today().Packed(), 0x0005030Eu);
  // 0:05:09 packs to 05 and 09, and the hundredths are dropped.
  EXPECT_EQ(Now().Packed(), 0x00000509u);
  t.year = 1999;
  env.PinClock(t);
  EXPECT_EQ(Today().year_byte(), 99);
}

}  // namespace
}  // namespace po
