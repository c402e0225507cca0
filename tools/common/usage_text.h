#pragma once

#include "tools/common/tool_table.h"

namespace po {

// The usage text of the tool, on standard output.
void PrintUsage(const ToolTable& table);

}  // namespace po
