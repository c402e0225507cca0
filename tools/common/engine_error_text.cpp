/*
 * Joins text and line end into one string before streaming.
 */
#include "tools/common/engine_error_text.h"

#include <iostream>

namespace po {

void PrintEngineError(EngineError code) { std::cout << EngineErrorText(code) + '\n'; }

}  // namespace po
