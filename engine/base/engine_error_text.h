#pragma once
// The fixed English text of every engine error code: what the tools print
// after a line of their own that names the failed step, and what the VIM
// layer's message resource file is written with.

#include <string>

#include "engine/base/engine_error.h"

namespace po {

// The text of `code`; for a code without one, "unknown error: " and the code
// in signed decimal (for example "unknown error: -38").
std::string EngineErrorText(EngineError code);

}  // namespace po
