/*
 * Turns the stored bytes of one node into links and works out where a link lies, leaving the
 * descent from node to child to the caller.
 */
#include "engine/directory/letter_index.h"

#include <cstdint>

#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"

namespace po {

std::optional<LetterNode> ReadLetterNode(PageTable& dirvault, DBP node) {
  std::array<std::uint8_t, letter_index::kNodeSize> bytes;
  if (!ReadRecord(dirvault, node, bytes.size(), bytes.data())) return std::nullopt;
  LetterNode slots;
  for (std::size_t i = 0; i < letter_index::kSlots; ++i) {
    const std::uint8_t* slot = bytes.data() + i * letter_index::kSlotSize;
    slots[i].child = LoadLe32(slot);
    slots[i].first_entry = LoadLe32(slot + letter_index::kFirstEntryInSlot);
  }
  return slots;
}

DBP FirstEntryLink(DBP node, int slot) {
  // For slot 2 of a node at 1000 this is 1000 + 16 + 4 = 1020.
  return node + static_cast<DBP>(slot) * letter_index::kSlotSize + letter_index::kFirstEntryInSlot;
}

}  // namespace po
