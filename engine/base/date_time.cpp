/*
 * Turns clock readings into stored date and time stamps, stamps into day counts, and both into
 * display text. The clock is that of the current environment, and day counts rest on the year byte
 * being widened to years since 1900 first.
 */
#include "engine/base/date_time.h"

#include <array>
#include <cstdio>

#include "platform/env.h"

namespace po {
namespace {

constexpr int kFirstYearOf1900s = 78;
// These are the days before each month in a common year; DayNumber adds the leap day itself.
constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

int StoredYearByte(int year) { return year < 2000 ? year - 1900 : year - 2000; }

namespace {

DateStamp DateOf(const LocalTime& clock) {
  return DateStamp::FromParts(clock.day, clock.month, StoredYearByte(clock.year));
}

TimeStamp TimeOf(const LocalTime& clock) { return TimeStamp::FromParts(clock.hour, clock.minute, clock.second); }

}  // namespace

DateStamp Today() { return DateOf(CurrentEnv()->Now()); }

TimeStamp Now() { return TimeOf(CurrentEnv()->Now()); }

DateTimeNow TodayAndNow() {
  const LocalTime clock = CurrentEnv()->Now();
  return {DateOf(clock), TimeOf(clock)};
}

std::int32_t DayNumber(const DateStamp& date) {
  const int y = date.year_byte();
  const int years_since_1900 = y >= kFirstYearOf1900s ? y : y + 100;
  const int m = date.month();
  const int before_month = (m >= 1 && m <= 12) ? kDaysBeforeMonth[m - 1] : 0;
  // The division by 4 counts the leap days of earlier years; the year's own is added below, from
  // March on. For 3/14/5 the year is 105, which gives 27 * 365 + 7 + 59 + 13 = 9934.
  std::int32_t days = (years_since_1900 - 78) * 365 + (years_since_1900 - 77) / 4 + before_month +
                      date.day() - 1;
  if (years_since_1900 % 4 == 0 && m >= 3) ++days;
  return days;
}

std::int32_t DaysBetween(const DateStamp& first, const DateStamp& second) {
  return DayNumber(second) - DayNumber(first);
}

std::string FormatDate(const DateStamp& date) {
  char text[16];
  // Each part is one byte, so the longest text is 255/255/255, which fits even for a damaged
  // record.
  std::snprintf(text, sizeof text, "%d/%d/%d", date.month(), date.day(), date.year_byte());
  return text;
}

std::string FormatTime(const TimeStamp& time) {
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d%s", hour, time.minute(), time.hour() < 12 ? "AM" : "PM");
  return text;
}

std::string FormatDateTime(const DateStamp& date, const TimeStamp& time) {
  return FormatDate(date) + " " + FormatTime(time);
}

}  // namespace po
