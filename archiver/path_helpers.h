#pragma once
// Directory paths as SHELVER builds them: '\' and ':' end a directory part,
// and so does '/', which separates as '\' does on this system.

#include <cstddef>
#include <string>
#include <string_view>

namespace po::archiver {

// The longest archive or post office directory, without its separator.
inline constexpr std::size_t kMaxDirectoryLength = 67;

// Characters up to and including the last ':', '\' or '/' (0 when none).
std::size_t DirectoryPartLength(std::string_view path);
// Ends the path after its directory part; its new length.
std::size_t CutToDirectory(std::string& path);
// Appends '\' unless the path ends with ':', '\' or '/' (an empty path stays
// empty); its new length.
std::size_t AppendBackslash(std::string& path);
// The current directory ending in '\', as the host names it. A host path
// over 67 characters cannot serve as a directory of SHELVER: ".\" stands
// for it then, the same place by a short name.
std::string GetCurrentDosDir();

}  // namespace po::archiver
