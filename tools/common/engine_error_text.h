#pragma once
// The engine error texts as the tools print them (the texts themselves are
// the engine's, shared with the VIM layer).

#include "engine/base/engine_error.h"
#include "engine/base/engine_error_text.h"

namespace po {

// Writes the text of `code` and a line end on standard output in one write.
// It does not end the program: the caller decides.
void PrintEngineError(EngineError code);

}  // namespace po
