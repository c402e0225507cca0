#pragma once
// The nodes of dirvault's 27-way letter index (root at header 108), a
// starting point for prefix and nearest look-ups. A node is 27 slots of
// 8 bytes: slots 0-25 for the letters A to Z (either case), slot 26 for
// every byte above 'Z'. A slot holds the long DBP of its child node (0 for
// none) and, at +4, the long DBP of the first entry whose name runs through
// it (0 for none).

#include <array>
#include <cstddef>
#include <optional>

#include "engine/base/dbp.h"

namespace po {

class PageTable;

namespace letter_index {
inline constexpr std::size_t kSlots = 27;
inline constexpr std::size_t kSlotSize = 8;
inline constexpr std::size_t kNodeSize = kSlots * kSlotSize;
inline constexpr DBP kFirstEntryInSlot = 4;
inline constexpr int kSlotAboveZ = 26;
}  // namespace letter_index

struct LetterSlotLinks {
  DBP child = 0;
  DBP first_entry = 0;
};
using LetterNode = std::array<LetterSlotLinks, letter_index::kSlots>;

// The node at `node`; nullopt when it cannot lie there.
std::optional<LetterNode> ReadLetterNode(PageTable& dirvault, DBP node);
// Where the first-entry link of slot `slot` of the node at `node` lies.
DBP FirstEntryLink(DBP node, int slot);

}  // namespace po
