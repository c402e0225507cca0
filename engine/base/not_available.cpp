/*
 * Prints the call's name through %s, so it must be a non-null text.
 */
#include "engine/base/not_available.h"

#include <cstdio>

namespace po {

EngineError NotYetAvailable(const char* call) {
  std::fprintf(stderr, "mail engine: %s is not available in this build\n", call);
  return err::kFailure;
}

}  // namespace po
