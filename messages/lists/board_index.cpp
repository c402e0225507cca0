/*
 * Finds the live entries of a board's numbered index, walking the numbers up or down. The walks
 * look at each number through LiveEntry, which tells a deleted message from a block that was never
 * made: the first costs one step, the second is passed in one jump. ForEachBoardMessage is built
 * on the upward walk. Nothing is kept between calls, so each one reads the table anew through the
 * titled file.
 */
#include "messages/lists/board_index.h"

#include "engine/lists/titled_file.h"
#include "engine/lists/titled_messages.h"
#include "engine/lists/titled_record.h"

namespace po {
namespace {

// The live entry of `number`; nullopt for a gap. `block_missing` tells a
// block that was never made.
std::optional<BoardEntry> LiveEntry(TitledFile& file, DBP board, std::uint32_t number, bool* block_missing) {
  const std::optional<BoardEntry> entry = ReadBoardEntry(file, board, number);
  *block_missing = !entry;
  if (!entry || entry->slot == 0) return std::nullopt;
  return entry;
}

// The first number of the block after the one holding `number`.
std::uint32_t NextBlockStart(std::uint32_t number) {
  // Numbers 1 to 16 share the first block: 5 gives (4 / 16 + 1) * 16 + 1 = 17, and so does 16,
  // while 17 gives 33.
  return ((number - 1) / kBoardBlockEntries + 1) * kBoardBlockEntries + 1;
}

// The last number of the block before the one holding `number` (0 for the
// first block).
std::uint32_t PreviousBlockEnd(std::uint32_t number) {
  // 17 gives 16 / 16 * 16 = 16; 16 gives 15 / 16 * 16 = 0.
  return ((number - 1) / kBoardBlockEntries) * kBoardBlockEntries;
}

}  // namespace

std::uint16_t BoardLastNumber(TitledFile& file, DBP board) {
  return file.ReadWord(board + titled_field::kHighestNumber);
}

std::uint32_t NextLiveBoardNumber(TitledFile& file, DBP board, std::uint32_t after, std::uint32_t last) {
  if (last > kHighestBoardNumber) last = kHighestBoardNumber;
  for (std::uint32_t number = after + 1; number <= last;) {
    bool block_missing = false;
    if (LiveEntry(file, board, number, &block_missing)) return number;
    number = block_missing ? NextBlockStart(number) : number + 1;
  }
  return 0;
}

std::uint32_t PreviousLiveBoardNumber(TitledFile& file, DBP board, std::uint32_t before, std::uint32_t lowest) {
  if (before <= 1) return 0;
  // With `lowest` at least 1, the 0 that PreviousBlockEnd gives for the first block ends the loop
  // before it is looked up.
  if (lowest < 1) lowest = 1;
  if (before > kHighestBoardNumber + 1) before = kHighestBoardNumber + 1;
  for (std::uint32_t number = before - 1; number >= lowest;) {
    bool block_missing = false;
    if (LiveEntry(file, board, number, &block_missing)) return number;
    number = block_missing ? PreviousBlockEnd(number) : number - 1;
  }
  return 0;
}

void ForEachBoardMessage(TitledFile& file, DBP board,
                         const std::function<void(std::uint32_t number, const BoardEntry& entry)>& visit) {
  // Read once, so numbers the visitor might add above it are not reached.
  const std::uint32_t last = BoardLastNumber(file, board);
  for (std::uint32_t number = NextLiveBoardNumber(file, board, 0, last); number != 0;
       number = NextLiveBoardNumber(file, board, number, last)) {
    // The walk has just found this entry live, which is why the optional is opened without a test.
    visit(number, *ReadBoardEntry(file, board, number));
  }
}

int BoardNumberHoldsMessage(TitledFile& file, DBP board, std::uint32_t number) {
  bool block_missing = false;
  return LiveEntry(file, board, number, &block_missing) ? 1 : 0;
}

}  // namespace po
