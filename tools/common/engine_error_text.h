#pragma once
// The fixed English text of every engine error code, as the tools print it
// after a line of their own that names the failed step.

#include <string>

#include "engine/base/engine_error.h"

namespace po {

// The text of `code`; for a code without one, "unknown error: " and the code
// in signed decimal (for example "unknown error: -38").
std::string EngineErrorText(EngineError code);

// Writes the text of `code` and a line end on standard output in one write.
// It does not end the program: the caller decides.
void PrintEngineError(EngineError code);

}  // namespace po
