/*
 * Packs the current date and time into 32-bit values, counts days from a packed date and formats
 * both for display. The packed form keeps one field per byte, lowest first, and every reader takes
 * it apart with the same byte helper. Formatting shows the stored year byte unchanged, while the
 * day count first brings both year forms to one scale.
 */
#include "archiver/date_text.h"

#include "archiver/resource_texts.h"
#include "platform/env.h"

namespace po::archiver {
namespace {

// These are the offsets of a common year; the leap day is added separately in the day count.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int ByteAt(std::uint32_t packed, int index) { return static_cast<int>((packed >> (8 * index)) & 0xFF); }

}  // namespace

std::uint32_t GetDosDate() {
  const LocalTime now = CurrentEnv()->Now();
  // The mask keeps the year within its byte: 2005 gives 105.
  const auto year = static_cast<std::uint32_t>((now.year - 1900) & 0xFF);
  return static_cast<std::uint32_t>(now.day) | static_cast<std::uint32_t>(now.month) << 8 | year << 16;
}

std::uint32_t GetDosTime() {
  const LocalTime now = CurrentEnv()->Now();
  return static_cast<std::uint32_t>(now.second) | static_cast<std::uint32_t>(now.minute) << 8 |
         static_cast<std::uint32_t>(now.hour) << 16;
}

std::int32_t DayNumberOfDate(std::uint32_t packed_date) {
  const int day = ByteAt(packed_date, 0);
  // A damaged month counts as January rather than reading past the table.
  const int stored_month = ByteAt(packed_date, 1);
  const int month = stored_month >= 1 && stored_month <= 12 ? stored_month : 1;
  const int year = ByteAt(packed_date, 2);
  // Year bytes 105 and 5 both become 105 here, the year 2005.
  const int since_1900 = year >= 78 ? year : year + 100;
  // The division counts the leap years already over since 1978. 14 March 2005 gives 27 * 365 + 28
  // / 4 + 59 + 13 = 9934.
  std::int32_t days = (since_1900 - 78) * 365 + (since_1900 - 77) / 4 + kDaysBeforeMonth[month - 1] + day - 1;
  // The current year's own leap day counts only from March on.
  if (since_1900 % 4 == 0 && month >= 3) ++days;
  return days;
}

std::string FormatDateText(std::uint32_t packed_date, const CountrySettings& country) {
  const std::string day = std::to_string(ByteAt(packed_date, 0));
  const std::string month = std::to_string(ByteAt(packed_date, 1));
  const std::string year = std::to_string(ByteAt(packed_date, 2));
  switch (country.date_order) {
    case 1: return day + "/" + month + "/" + year;
    case 2: return year + "/" + month + "/" + day;
    default: return month + "/" + day + "/" + year;
  }
}

std::string FormatTimeText(std::uint32_t packed_time, ResourceTexts& texts, const CountrySettings& country) {
  const int hour = ByteAt(packed_time, 2);
  const int minute = ByteAt(packed_time, 1);
  std::string minutes = std::to_string(minute);
  if (minutes.size() < 2) minutes.insert(0, 1, '0');
  if (country.time_format & 1) return std::to_string(hour) + ":" + minutes;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(shown) + ":" + minutes + texts.Get(hour < 12 ? text_number::kMorning : text_number::kAfternoon);
}

}  // namespace po::archiver
