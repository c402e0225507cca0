/*
 * Converts a message's date and time between the engine's two packed attributes and the VIM
 * record, and orders such records. Reading and writing use the same two attribute codes, with 0 on
 * the engine side standing for the record's unknown value. Dates hold year, month and day from
 * high to low bits, so comparing them as plain numbers gives calendar order.
 */
#include "vim/vim_date.h"

#include "engine/flat/flat_api.h"

namespace po::vim {
namespace {

constexpr AttributeCode kAttrDate = 0x40000003;
constexpr AttributeCode kAttrTime = 0x40000004;

int Compare(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The attribute's 32-bit value, or 0 when it cannot be read.
std::uint32_t ReadLong(EngineObject* message, AttributeCode code) {
  std::uint32_t value = 0;
  if (GetAttribute(message, code, &value, sizeof value) != err::kOk) return 0;
  return value;
}

}  // namespace

std::uint32_t PackedDateToVimDate(std::uint32_t packed) {
  if (packed == 0) return VimDate::kUnknown;
  std::uint32_t day = packed & 0xFF;
  std::uint32_t month = (packed >> 8) & 0xFF;
  std::uint32_t two_digit_year = (packed >> 16) & 0xFF;
  // Year 93 gives 1993 and year 5 gives 2005, so packed 0x5D030E becomes 0x07C9030E.
  std::uint32_t year = two_digit_year + 1900 + (two_digit_year < 80 ? 100 : 0);
  return (year << 16) | (month << 8) | day;
}

void ReadMessageDate(EngineObject* message, VimDate* record) {
  record->tag = VimDate::kTag;
  record->date = PackedDateToVimDate(ReadLong(message, kAttrDate));
  std::uint32_t time = ReadLong(message, kAttrTime);
  // A failed read and a stored 0 both become unknown; otherwise the shift makes room for the zero
  // hundredths byte.
  record->time = time == 0 ? VimDate::kUnknown : time << 8;
}

EngineError WriteMessageDate(EngineObject* message, const VimDate& record) {
  std::uint32_t date = 0;
  if (record.date != VimDate::kUnknown) {
    std::uint32_t year = record.date >> 16;
    // Drops the century, so 1993 is stored as 93; month and day keep their bits.
    date = ((year % 100) << 16) | (record.date & 0xFFFF);
  }
  std::uint32_t time = record.time == VimDate::kUnknown ? 0 : (record.time >> 8) & 0xFFFFFF;
  EngineError date_result = SetAttribute(message, kAttrDate, &date);
  EngineError time_result = SetAttribute(message, kAttrTime, &time);
  return date_result != err::kOk ? date_result : time_result;
}

int CompareVimDates(const VimDate* a, const VimDate* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (a->date == VimDate::kUnknown || b->date == VimDate::kUnknown) return 0;
  int by_date = Compare(a->date, b->date);
  if (by_date != 0) return by_date;
  if (a->time == VimDate::kUnknown || b->time == VimDate::kUnknown) return 0;
  return Compare(a->time, b->time);
}

}  // namespace po::vim
