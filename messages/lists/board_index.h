#pragma once
// The numbered message index of a bulletin board (dirvault): message n
// (from 1) is entry (n - 1) mod 16 of block (n - 1) / 16 of the two-level
// table of 8-byte entries rooted at the board's +18 (BoardEntry,
// messages/lists/message_link.h). An entry whose slot number is 0 holds a
// deleted message; a block that was never made holds none. Numbers are
// 16-bit: they run from 1 to the board's last number (its +22), which only
// grows.
//
// The walks below skip a missing block whole, so a board whose early
// blocks were never made is not looked at number by number. A block named
// outside the file ends the operation with the fatal -27; every walk is
// bounded by the 16-bit numbers, so none can loop.

#include <cstdint>
#include <functional>

#include "engine/base/dbp.h"
#include "messages/lists/message_link.h"

namespace po {

class TitledFile;

inline constexpr std::uint32_t kBoardBlockEntries = 16;
inline constexpr std::uint32_t kHighestBoardNumber = 0xFFFF;

// The board's last message number (+22).
std::uint16_t BoardLastNumber(TitledFile& file, DBP board);

// The first number above `after`, up to `last`, whose entry holds a
// message; 0 when there is none.
std::uint32_t NextLiveBoardNumber(TitledFile& file, DBP board, std::uint32_t after, std::uint32_t last);
// The first number below `before`, down to `lowest` (never below 1), whose
// entry holds a message; 0 when there is none.
std::uint32_t PreviousLiveBoardNumber(TitledFile& file, DBP board, std::uint32_t before, std::uint32_t lowest);

// Visits every number of the board that holds a message, in order.
void ForEachBoardMessage(TitledFile& file, DBP board,
                         const std::function<void(std::uint32_t number, const BoardEntry& entry)>& visit);

}  // namespace po
