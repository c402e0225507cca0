#pragma once
// Calls whose engine layer this build does not have yet fail loudly: they
// write one line naming the call to standard error and give -1, so a program
// never mistakes a missing feature for an empty result.

#include "engine/base/engine_error.h"

namespace po {

EngineError NotYetAvailable(const char* call);

}  // namespace po
