#pragma once
// Walking an engine list for an enumeration that the application resumes
// from a position: the skip count's sign is the direction and its
// magnitude the distance moved from the position before the first entry
// is delivered. Every walk is bounded by the list's count, so a damaged
// chain that runs in a circle ends the walk instead of holding it.

#include <cstdint>

#include "engine/flat/flat_api.h"
#include "vim/vim_status.h"

namespace po::vim {

class ListWalk {
 public:
  ListWalk(EngineObject* list, std::int32_t skip_count);

  bool forward() const { return forward_; }
  std::uint32_t count() const { return count_; }
  // The entry the walk stands on; 0 when it ran past either end.
  std::uint32_t current() const { return current_; }
  // The 1-based position of the current entry when the walk began at an
  // end of the list; 0 when it resumed from a position (unknown).
  std::uint32_t running_position() const { return running_; }

  // Position 0: the distance must be 1 (else 5) and the walk begins at the
  // first entry (forward) or the last. Another position must be an entry
  // of the list (else 1); the walk moves on from it by the distance.
  VimStatus Begin(std::uint32_t position);
  // Moves on by one in the direction.
  void Advance();

 private:
  std::uint32_t Step();

  EngineObject* list_;
  bool forward_;
  std::uint32_t distance_;
  std::uint32_t count_;
  std::uint32_t current_ = 0;
  std::uint32_t running_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace po::vim
