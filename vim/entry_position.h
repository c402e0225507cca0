#pragma once
// Where an entry lies in a list, for an application that asks for the
// position of an entry it reached by id.

#include <cstdint>

#include "engine/flat/flat_api.h"

namespace po::vim {

// The 0-based position of the entry `id` in `list`: the first entry is 0
// and the last the count less 1. The directory's position is estimated
// from the first two letters of the entry's sort name (the directory is
// kept in name order); other lists are walked from their first entry, and
// an id not met there answers 0. The list is left on the entry.
std::uint32_t EstimateEntryPosition(std::uint32_t id, EngineObject* list);

}  // namespace po::vim
