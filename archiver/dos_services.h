#pragma once
// SHELVER's small system services: the size of the one file a path names,
// the name hash of the directory's name index and the check word of
// 512-byte database blocks.
//
// SHELVER installs no Ctrl-C, Ctrl-Break or critical-error handlers: a
// failed system call fails with its DOS error, and Ctrl-C ends SHELVER as
// it ends every other program of the suite.

#include <cstdint>
#include <span>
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

inline constexpr std::size_t kBlockSize = 512;
// The CRC residue over a block whose last two bytes hold its check word.
inline constexpr std::uint16_t kBlockResidue = 0x1D0F;

// 0x1D0F when the block's check word matches its bytes, else 0.
std::uint16_t VerifyBlock(std::span<const std::uint8_t, kBlockSize> block);
// Stores the check word of bytes 0-509 in bytes 510 (high) and 511 (low).
void SealBlock(std::span<std::uint8_t, kBlockSize> block);

}  // namespace po::archiver
