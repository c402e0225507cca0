#pragma once
// SHELVER's dates and times. A packed date is day | month << 8 | year << 16
// and a packed time second | minute << 8 | hour << 16, the stored 4-byte
// records read little-endian. SHELVER writes the year as year - 1900
// (2005 is 105, 2028 is 128); the mail engine writes years from 2000 as
// year - 2000, and both forms are read alike.

#include <cstdint>
#include <string>

namespace po::archiver {

class ResourceTexts;

// Country settings for date and time texts.
struct CountrySettings {
  std::uint16_t date_order = 0;  // 0 month/day/year, 1 day/month/year, 2 year/month/day
  std::uint8_t time_format = 0;  // bit 0: 24-hour clock
};

// Today as a packed date with the year - 1900, and now as a packed time.
std::uint32_t GetDosDate();
std::uint32_t GetDosTime();

// Days from 1 January 1978. The year byte is unsigned: 78 and above count
// from 1900, lower values from 2000, so both stored forms of a year from
// 2000 on give the same day.
std::int32_t DayNumberOfDate(std::uint32_t packed_date);

// Month, day and the stored year byte, without leading zeros, in the
// country's order ("3/14/105").
std::string FormatDateText(std::uint32_t packed_date, const CountrySettings& country = {});
// "12:05" and the resource text 539 (hours 0-11) or 540 (12-23) on the
// 12-hour clock; "0:05" on the 24-hour clock.
std::string FormatTimeText(std::uint32_t packed_time, ResourceTexts& texts, const CountrySettings& country = {});

}  // namespace po::archiver
