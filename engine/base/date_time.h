#pragma once
// Stored dates and times, their packed 32-bit forms, day numbers and texts.
//
// DateStamp (4 bytes on disk): day (1-31), month (1-12), two-digit year,
// zero. The year is stored as year - 1900 before 2000 and year - 2000 from
// 2000 on; readers take a year byte of 78 or more as 1900 + byte and one
// below 78 as 2000 + byte, so both 5 and 105 mean 2005.
// TimeStamp (4 bytes on disk): second, minute, hour (0-23), zero.
// Packed form: the record read as a little-endian 32-bit value.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/byte_order.h"

namespace po {

// The common form of both records: three bytes and a zero, read as one
// little-endian 32-bit value.
template <typename Stamp>
class PackedStamp {
 public:
  static constexpr std::size_t kSize = 4;

  PackedStamp() = default;
  explicit PackedStamp(std::uint32_t packed) : packed_(packed) {}
  static Stamp Decode(const std::uint8_t* bytes) { return Stamp(LoadLe32(bytes)); }
  void Encode(std::uint8_t* bytes) const { StoreLe32(bytes, packed_); }
  std::uint32_t Packed() const { return packed_; }
  bool operator==(const PackedStamp&) const = default;

 protected:
  static Stamp FromBytes(int low, int middle, int high) {
    return Stamp(static_cast<std::uint32_t>(low & 0xFF) | (static_cast<std::uint32_t>(middle & 0xFF) << 8) |
                 (static_cast<std::uint32_t>(high & 0xFF) << 16));
  }
  std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(packed_ >> (8 * i)); }

 private:
  std::uint32_t packed_ = 0;
};

class DateStamp : public PackedStamp<DateStamp> {
 public:
  DateStamp() = default;
  explicit DateStamp(std::uint32_t packed) : PackedStamp(packed) {}
  static DateStamp FromParts(int day, int month, int year_byte) { return FromBytes(day, month, year_byte); }

  int day() const { return Byte(0); }
  int month() const { return Byte(1); }
  int year_byte() const { return Byte(2); }
};

class TimeStamp : public PackedStamp<TimeStamp> {
 public:
  TimeStamp() = default;
  explicit TimeStamp(std::uint32_t packed) : PackedStamp(packed) {}
  static TimeStamp FromParts(int hour, int minute, int second) { return FromBytes(second, minute, hour); }

  int second() const { return Byte(0); }
  int minute() const { return Byte(1); }
  int hour() const { return Byte(2); }
};

// The year byte the engine stores for a full year (1999 -> 99, 2005 -> 5).
int StoredYearByte(int year);

// Today's date and the time now from the environment's clock (hundredths
// dropped).
DateStamp Today();
TimeStamp Now();
// Both from one reading of the clock, for a date and the time that goes
// with it (Today and Now, read one after the other, may straddle midnight).
struct DateTimeNow {
  DateStamp date;
  TimeStamp time;
};
DateTimeNow TodayAndNow();

// Days from 1 January 1978 (day 0). Every fourth year counts as a leap year;
// the two-digit years span 1978 to 2077. A month outside 1-12 (a damaged
// record) counts no days before it.
std::int32_t DayNumber(const DateStamp& date);
// DayNumber(second) - DayNumber(first).
std::int32_t DaysBetween(const DateStamp& first, const DateStamp& second);

// "month/day/year" without leading zeros, the year as stored (3/14/5).
std::string FormatDate(const DateStamp& date);
// "hour:minute" on the 12-hour clock (0 shown as 12) followed at once by
// "AM" (hours 0-11) or "PM" (12 on): 12:05AM.
std::string FormatTime(const TimeStamp& time);
// FormatDate, a blank, FormatTime.
std::string FormatDateTime(const DateStamp& date, const TimeStamp& time);

}  // namespace po
