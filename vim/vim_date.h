#pragma once
// The VIM date record and its conversion from and to the engine's packed
// date and time of a message.

#include <cstdint>

#include "engine/base/engine_error.h"

namespace po {
class EngineObject;
}

namespace po::vim {

// 12 bytes as the application sees them: tag 45; the date with the day in
// bits 0-7, the month in bits 8-15 and the four-digit year in bits 16-31;
// the time with hundredths in bits 0-7 (always 0), second, minute and hour
// in the bytes above. Either is -1 when not known.
struct VimDate {
  static constexpr std::uint32_t kTag = 45;
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

  std::uint32_t tag = kTag;
  std::uint32_t date = kUnknown;
  std::uint32_t time = kUnknown;
};

// A packed engine date (day, month, two-digit year in its three low bytes)
// as a VIM date: 0 gives -1; a two-digit year below 80 is taken as 20xx,
// from 80 on as 19xx.
std::uint32_t PackedDateToVimDate(std::uint32_t packed);

// The date and time of the message's record header.
void ReadMessageDate(EngineObject* message, VimDate* record);
// Writes the record's date and time into the message's record header;
// both are written, and the first failing write's engine code is answered.
EngineError WriteMessageDate(EngineObject* message, const VimDate& record);

// -1, 0 or 1 as a is before, equal to or after b. 0 when either is missing
// or has no known date; equal dates are told apart by their times only
// when both are known.
int CompareVimDates(const VimDate* a, const VimDate* b);

}  // namespace po::vim
