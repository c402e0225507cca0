/*
 * Keeps the layer's objects in a vector of slots and finds them again by a number that joins slot
 * and generation. Add fills a free slot, growing the vector when there is none, and SlotOf checks
 * a handle for the lookups, Close and Drop. Release empties a slot, moves its generation on and
 * lists it in free_ again. CloseMadeUnder and DiscardAll go by the order of making that Add
 * records.
 */
#include "vim/handle_table.h"

#include <algorithm>
#include <new>

namespace po::vim {

// The low word is the index plus 1, so 0 there names no slot: index 0 in generation 1 gives
// 0x00010001.
VimHandle HandleTable::HandleOf(std::size_t index, std::uint16_t generation) {
  return (static_cast<VimHandle>(generation) << 16) | static_cast<VimHandle>(index + 1);
}

const HandleTable::Slot* HandleTable::SlotOf(VimHandle handle) const {
  const std::size_t number = handle & 0xFFFF;
  if (number == 0 || number > slots_.size()) return nullptr;
  const Slot& slot = slots_[number - 1];
  if (slot.object == nullptr || slot.generation != (handle >> 16)) return nullptr;
  return &slot;
}

VimHandle HandleTable::Add(std::unique_ptr<VimObject> object, VimHandle owner) {
  if (free_.empty()) {
    if (slots_.size() >= kMostHandles) throw std::bad_alloc();
    // Room in free_ comes before the slot, so if growing slots_ throws, no slot exists that free_
    // does not list.
    free_.reserve(slots_.size() + 1);
    slots_.emplace_back();
    free_.push_back(slots_.size() - 1);
  }
  const std::size_t index = free_.back();
  Slot& slot = slots_[index];
  const VimHandle handle = HandleOf(index, slot.generation);
  free_.pop_back();
  slot.object = std::move(object);
  slot.owner = owner != VIM_NO_HANDLE ? owner : handle;
  slot.made = next_made_++;
  return handle;
}

VimObject* HandleTable::Find(VimHandle handle) const {
  const Slot* slot = SlotOf(handle);
  return slot != nullptr ? slot->object.get() : nullptr;
}

void HandleTable::Close(VimHandle handle) {
  const Slot* found = SlotOf(handle);
  if (found == nullptr) return;
  // The index stays valid if slots_ grows while the object's Close runs; the pointer would not.
  const std::size_t index = (handle & 0xFFFF) - 1;
  slots_[index].object->Close();
  Release(index);
}

void HandleTable::Drop(VimHandle handle) {
  if (SlotOf(handle) != nullptr) Release((handle & 0xFFFF) - 1);
}

VimHandle HandleTable::OwnerOf(VimHandle handle) const {
  const Slot* slot = SlotOf(handle);
  return slot != nullptr ? slot->owner : VIM_NO_HANDLE;
}

void HandleTable::Release(std::size_t index) {
  Slot& slot = slots_[index];
  slot.object.reset();
  slot.owner = VIM_NO_HANDLE;
  // Generation 0 never appears in a handle, so a handle is never 0.
  if (++slot.generation == 0) slot.generation = 1;
  // free_ has room for every slot (reserved as slots were added).
  free_.push_back(index);
}

void HandleTable::CloseMadeUnder(VimHandle session) {
  // The handles are gathered before the first Close, since closing changes the slots being walked.
  std::vector<std::pair<std::uint64_t, VimHandle>> made;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    const VimHandle handle = HandleOf(i, slot.generation);
    if (slot.object != nullptr && slot.owner == session && handle != session) made.emplace_back(slot.made, handle);
  }
  std::sort(made.rbegin(), made.rend());
  for (const auto& [order, handle] : made) Close(handle);
}

void HandleTable::DiscardAll() {
  // Newest first, so an object goes before the session it was made under.
  std::vector<std::pair<std::uint64_t, std::size_t>> live;
  live.reserve(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].object != nullptr) live.emplace_back(slots_[i].made, i);
  }
  std::sort(live.rbegin(), live.rend());
  // Clearing slots_ alone would not guarantee this order.
  for (const auto& [order, index] : live) slots_[index].object.reset();
  slots_.clear();
  free_.clear();
  next_made_ = 0;
}

}  // namespace po::vim
