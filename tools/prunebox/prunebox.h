#pragma once
// PRUNEBOX: for each message of an archive file, the newest inbox message
// with the same subject, author, date and time is moved to the folder
// "Trash" (deleted when the user has none), after a question unless /AUTO
// is given; a table row per archive message and the counts at the end.

#include "tools/common/tool_run.h"

namespace po::prunebox {

ToolTable Table();
int Job(ToolRun& run);

}  // namespace po::prunebox
