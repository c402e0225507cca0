#pragma once
// SHELVER's small system services: the size of the one file a path names
// and the name hash of the directory's name index. The check word of
// 512-byte database blocks is the page check of the cipher primitives.
//
// SHELVER installs no Ctrl-C, Ctrl-Break or critical-error handlers: a
// failed system call fails with its DOS error, and Ctrl-C ends SHELVER as
// it ends every other program of the suite.

#include <cstdint>
#include <string>
#include <string_view>

namespace po::archiver {

// The size of the one plain file that `path` names. Its last component may
// hold the wildcards '*' and '?'; it matches names ignoring the case of
// ASCII letters. 0 when nothing matches, when several files match, when
// the one file is empty, and for directories and other non-files.
std::uint32_t PathFileSize(const std::string& path);

// True when `name` matches the DOS wildcard `pattern` ('*' any run, '?'
// any one character), ignoring the case of ASCII letters.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// CRC-16/CCITT-FALSE of the text with a-z taken as A-Z: the bucket hash of
// the directory's name index.
std::uint16_t HashEntryName(std::string_view text);

}  // namespace po::archiver
