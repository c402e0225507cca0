#pragma once
// The progress notice of a long engine operation, reported to the session's
// progress callback when one is installed: once when the operation begins
// (state 1), at every step (state 2) and when it ends (state 3). Usually a
// local object of the operation it reports on.

#include <cstdint>

#include "engine/session/session.h"

namespace po {

enum class ProgressKind : std::int16_t {
  kCopyStreamToFile = 0,
  kMessageDeleteCopyMove = 1,
  kDeliverMessage = 2,
  kAppendToArchive = 3,
  kRestoreFromArchive = 4,
  kAddItem = 5,
  kDeleteItem = 6,
  kEmptyContainer = 7,
  kOpenMailbox = 8,
  kChangePassword = 9,
};

enum class ProgressState : std::int16_t { kBegun = 1, kStep = 2, kEnded = 3 };

class ProgressNotifier {
 public:
  // Takes the callback from the session (none without a session) and calls
  // it once. `total` is the work to do, 0 when not counted.
  ProgressNotifier(Session* session, ProgressKind kind, void* data, std::int32_t total);
  // State 3; calls the callback once more.
  ~ProgressNotifier();
  ProgressNotifier(const ProgressNotifier&) = delete;
  ProgressNotifier& operator=(const ProgressNotifier&) = delete;

  // State 2; lessens the remaining work by `count` unless it is 0; returns
  // the callback's answer, or 1 without a callback.
  std::int16_t Step(std::int32_t count);

  ProgressKind kind() const { return kind_; }
  std::int32_t remaining() const { return remaining_; }
  ProgressState state() const { return state_; }
  void* data() const { return data_; }

 private:
  std::int16_t Notify();

  ProgressKind kind_;
  std::int32_t remaining_;
  ProgressState state_ = ProgressState::kBegun;
  void* data_;
  ProgressCallback callback_;
};

}  // namespace po
