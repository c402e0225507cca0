#pragma once
// Walking an engine list for an enumeration that delivers only the entries
// that pass a test (a selector, a class filter): the skip count's sign is
// the direction, its magnitude the number of qualifying entries passed
// before the first one delivered. The list stands on the current entry
// whenever the test runs, so the test reads the entry's attributes. Every
// walk is bounded by the list's count, so a damaged chain that runs in a
// circle ends the walk instead of holding it.

#include <cstdint>
#include <functional>

#include "engine/flat/flat_api.h"
#include "vim/vim_status.h"

namespace po::vim {

class QualifyingWalk {
 public:
  using Test = std::function<bool()>;

  QualifyingWalk(EngineObject* list, std::int32_t skip_count, Test qualifies);

  // The entry the walk stands on; 0 when it ran past either end.
  std::uint32_t current() const { return current_; }

  // From an end of the list: the distance must be 1 (else 5); the walk
  // stands on the first qualifying entry from the first entry (forward)
  // or the last one.
  VimStatus BeginAtEnd();
  // From the entry `id` (1 when it is not one of the list; with
  // `must_qualify`, 1 when it fails the test), moved on by the distance.
  VimStatus BeginAt(std::uint32_t id, bool must_qualify);
  // From the entry after `id` in the direction (the walk begins beyond an
  // entry it does not deliver); 1 when `id` is not one of the list.
  VimStatus BeginAfter(std::uint32_t id);
  // Moves on to the next qualifying entry.
  void Advance();

 private:
  std::uint32_t Step();
  void SkipUnqualified();

  EngineObject* list_;
  bool forward_;
  std::uint32_t distance_;
  std::uint32_t count_;
  Test qualifies_;
  std::uint32_t current_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace po::vim
