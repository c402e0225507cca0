#pragma once
// The blocks of block chains that walks outside an update have reached,
// remembered for a paged file while its pages stand as they were read.
//
// A walk to entry n of a chain passes (n - 1) / 16 blocks; the numbered
// tables (message positions by slot, entries by number) hang their first
// level from one long chain, so a listing that looks up each of its
// records would walk that chain from its head every time. The memo keeps
// the chain's blocks in order as found, so the next walk starts where the
// last one ended. It holds exactly as long as the pages it was read from:
// the page table forgets it whenever the file's pages are dropped or
// forgotten (the change test, a read past the end pointer, every update,
// opening and closing), and it is never used inside an update, whose
// pages are read afresh, nor for a guess.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/base/dbp.h"

namespace po {

class ChainMemo {
 public:
  // The blocks remembered of the chain hanging from the long at `link`:
  // element k is the DBP of its block k (0-based), as far as walked.
  std::vector<DBP>& BlocksFrom(DBP link) { return chains_[link]; }
  void Forget() { chains_.clear(); }

 private:
  std::unordered_map<DBP, std::vector<DBP>> chains_;
};

}  // namespace po
