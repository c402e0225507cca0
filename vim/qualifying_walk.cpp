/*
 * Steps through an engine list in one direction and stops only on entries that pass the caller's
 * test. One of the Begin methods must come first to set current_; Advance then moves on. Moves
 * from entry to entry go through Step, whose count runs over the whole walk.
 */
#include "vim/qualifying_walk.h"

#include "vim/message_reference.h"

namespace po::vim {

QualifyingWalk::QualifyingWalk(EngineObject* list, std::int32_t skip_count, Test qualifies)
    : list_(list),
      forward_(skip_count >= 0),
      distance_(skip_count >= 0 ? static_cast<std::uint32_t>(skip_count)
                                : 0u - static_cast<std::uint32_t>(skip_count)),
      count_(CountEntries(list)),
      qualifies_(std::move(qualifies)) {}

VimStatus QualifyingWalk::BeginAtEnd() {
  if (distance_ != 1) return MakeVimStatus(status::kBadArgument);
  current_ = forward_ ? FirstEntry(list_) : LastEntry(list_);
  SkipUnqualified();
  return MakeVimStatus(status::kSuccess);
}

VimStatus QualifyingWalk::BeginAt(std::uint32_t id, bool must_qualify) {
  if (PositionOnMember(list_, id) == 0) return MakeVimStatus(status::kFailure);
  current_ = id;
  if (must_qualify && !qualifies_()) return MakeVimStatus(status::kFailure);
  // Only qualifying entries count: from A in the list A, x, B, C, where x fails the test, a
  // distance of 2 ends on C.
  for (std::uint32_t i = 0; i < distance_ && current_ != 0; ++i) Advance();
  return MakeVimStatus(status::kSuccess);
}

VimStatus QualifyingWalk::BeginAfter(std::uint32_t id) {
  if (PositionOnMember(list_, id) == 0) return MakeVimStatus(status::kFailure);
  current_ = Step();
  SkipUnqualified();
  return MakeVimStatus(status::kSuccess);
}

void QualifyingWalk::Advance() {
  if (current_ == 0) return;
  current_ = Step();
  SkipUnqualified();
}

void QualifyingWalk::SkipUnqualified() {
  while (current_ != 0 && !qualifies_()) current_ = Step();
}

std::uint32_t QualifyingWalk::Step() {
  // More steps than the list has entries can only go round a circle.
  if (++steps_ > count_) return 0;
  return forward_ ? NextEntry(list_) : PreviousEntry(list_);
}

}  // namespace po::vim
