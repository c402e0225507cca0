#pragma once
// Walks an engine list the way the programs read one: every record from
// the first on, each of a set of attributes asked for, with a bound on the
// records (a damaged chain that loops is the engine's to stop, but the
// fuzz run must end either way).

#include <cstdint>
#include <initializer_list>

#include "engine/base/attribute_code.h"
#include "engine/base/engine_object.h"

namespace po::fuzz {

inline constexpr int kWalkLimit = 2000;

// Asks the current record for each attribute, into a buffer of its size.
inline void ReadAttributes(EngineObject& list, std::initializer_list<AttributeCode> codes) {
  for (AttributeCode code : codes) {
    char buffer[300];
    (void)list.GetAttribute(code, buffer, sizeof buffer);
    char small[4];
    (void)list.GetAttribute(code, small, sizeof small);
  }
}

// Calls `visit` on every record from the first; gives the number walked.
template <typename Visit>
int WalkList(EngineObject& list, Visit visit) {
  int walked = 0;
  for (std::uint32_t id = list.First(); id != 0 && walked < kWalkLimit; id = list.Next(), ++walked) visit();
  return walked;
}

}  // namespace po::fuzz
