#pragma once

#include "tools/common/tool_spec.h"

namespace po {

// The usage text of the tool, on standard output.
void PrintUsage(const ToolSpec& spec);

}  // namespace po
