#pragma once
// The bookkeeping of stored messages, kept in dirvault: each stored message
// has a slot number (message-slot bitmap at header 34), a position in
// msgvault (slot position table at header 42: entry n = the offset of the
// message in slot n, -1 once freed), a sequence number (counter at header
// 66), and is counted in the message count (46) and the stored bytes (50).
// Space is handed out in whole 512-byte blocks (engine/storage/free_extent.h).

#include <cstdint>

namespace po {

class RecordStore;

// What AllocateMessageSpace reserved. offset is -1 when there is no room
// (no fitting free extent and too little disk space); the other fields are
// then 0.
struct MessageSpace {
  std::int32_t offset = -1;
  std::int32_t slot = 0;
  std::int32_t sequence = 0;
  bool at_end = false;  // the space lies at the end of msgvault's used space
};

// `size` rounded up to whole 512-byte blocks (at least one); -1 when that
// passes 2^31 - 1.
std::int32_t RoundToMessageBlocks(std::int64_t size);

// Reserves space for a message of `size` bytes in one locked step: the
// space, a slot, the next sequence number and the counters. Opens and ends
// its own update; with no room it returns offset -1 and leaves no update
// open (the caller reports -3).
MessageSpace AllocateMessageSpace(std::int64_t size, RecordStore& dirvault);

// Gives the space of the message in `slot` (of `size` bytes) back as a free
// extent and frees the slot, in its own update. A slot that is not in use
// (its bit clear, or no position) is left alone, so freeing a message twice
// never lists its space twice. True when the slot was freed.
bool FreeMessageSpace(std::int32_t slot, std::int64_t size, RecordStore& dirvault);

// The msgvault offset of the message in `slot`; -1 for slot 0, a freed slot
// or a slot without an entry.
std::int32_t GetMessagePosition(std::int32_t slot, RecordStore& dirvault);

}  // namespace po
