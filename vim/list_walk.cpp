/*
 * Walks an engine list in either direction: the constructor splits the skip count, Begin finds the
 * first entry, and Advance moves on through Step.
 */
#include "vim/list_walk.h"

#include "vim/message_reference.h"

namespace po::vim {

// A skip count of -3 walks backward with distance 3. Negating as unsigned keeps even the smallest
// 32-bit value defined.
ListWalk::ListWalk(EngineObject* list, std::int32_t skip_count)
    : list_(list),
      forward_(skip_count >= 0),
      distance_(skip_count >= 0 ? static_cast<std::uint32_t>(skip_count)
                                : 0u - static_cast<std::uint32_t>(skip_count)),
      count_(CountEntries(list)) {}

VimStatus ListWalk::Begin(std::uint32_t position) {
  if (position == 0) {
    if (distance_ != 1) return MakeVimStatus(status::kBadArgument);
    current_ = forward_ ? FirstEntry(list_) : LastEntry(list_);
    running_ = forward_ ? 1 : count_;
    return MakeVimStatus(status::kSuccess);
  }
  if (PositionOnId(list_, position) == 0) return MakeVimStatus(status::kFailure);
  current_ = position;
  // These steps and Advance's draw on one budget: with 5 entries, the sixth step answers 0.
  for (std::uint32_t i = 0; i < distance_ && current_ != 0; ++i) current_ = Step();
  return MakeVimStatus(status::kSuccess);
}

void ListWalk::Advance() {
  if (current_ != 0) current_ = Step();
}

std::uint32_t ListWalk::Step() {
  // More steps than the list has entries can only go round a circle.
  if (++steps_ > count_) return 0;
  return forward_ ? NextEntry(list_) : PreviousEntry(list_);
}

}  // namespace po::vim
