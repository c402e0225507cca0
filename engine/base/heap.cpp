/*
 * Wraps malloc and free, requesting one byte for zero so that null means failure.
 */
#include <cstdlib>

#include "engine/base/root.h"

namespace po {

void* EngineAlloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

void EngineRelease(void* block) { std::free(block); }

}  // namespace po
