/*
 * Ties the begin and end reports to the object's lifetime, with Step reporting between them to the
 * callback read once at construction.
 */
#include "engine/base/progress_notifier.h"

namespace po {

ProgressNotifier::ProgressNotifier(Session* session, ProgressKind kind, void* data, std::int32_t total)
    : kind_(kind),
      remaining_(total),
      data_(data),
      callback_(session != nullptr ? session->progress_callback() : nullptr) {
  Notify();
}

ProgressNotifier::~ProgressNotifier() {
  state_ = ProgressState::kEnded;
  Notify();
}

std::int16_t ProgressNotifier::Step(std::int32_t count) {
  state_ = ProgressState::kStep;
  // A count of 0 stays 0, so an operation without a total does not run into negative numbers.
  if (remaining_ != 0) remaining_ -= count;
  return Notify();
}

std::int16_t ProgressNotifier::Notify() { return callback_ != nullptr ? callback_(this) : 1; }

}  // namespace po
