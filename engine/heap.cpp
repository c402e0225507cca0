/*
 * Engine blocks come from malloc; zero bytes asks for one, so null means failure.
 */
#include <cstdlib>

#include "engine/root.h"

namespace po {

void* EngineAlloc(std::size_t n) { return std::malloc(n == 0 ? 1 : n); }

void EngineRelease(void* block) { std::free(block); }

}  // namespace po
