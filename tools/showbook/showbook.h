#pragma once
// SHOWBOOK: lists the post office directory, one line per entry (name,
// location letter, address, comment) or only the names, optionally only the
// entries of some location letters.

#include <cstdint>
#include <string>

#include "tools/common/tool_run.h"
#include "tools/common/tool_table.h"

namespace po::showbook {

// Own options, in table order from index 4.
inline constexpr int kLocalOption = 4;        // "L"
inline constexpr int kHubRemoteOption = 5;    // "R"
inline constexpr int kPostOfficeOption = 6;   // "P"
inline constexpr int kRemoteOption = 7;       // "S"
inline constexpr int kHubPostOfficeOption = 8;  // "H"
inline constexpr int kAliasOption = 9;        // "A"
inline constexpr int kBriefOption = 10;       // "BRIEF"

const ToolTable& Table();

// The filter bits of the location options given; 0 lists every entry.
std::uint16_t FilterBits(const ToolRun& run);
// Whether an entry of location `letter` passes the filter.
bool Selected(std::uint16_t filter, char letter);

// One listing line: the name cut to 38 in 40 columns, the letter in 3, the
// address and the comment cut to 17 in 18 columns each.
std::string EntryLine(const std::string& name, char letter, const std::string& address,
                      const std::string& comment);

int Job(ToolRun& run);

}  // namespace po::showbook
