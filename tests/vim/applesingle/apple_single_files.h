#pragma once
// AppleSingle files for the tests, built and checked from the published
// description of the format (Apple's AppleSingle and AppleDouble formats,
// version 2: a 4-byte magic number 0x00051600, a 4-byte version, 16 filler
// bytes, a 2-byte entry count, 12-byte entry descriptors of id, offset
// and length, every number big-endian), independently of the codec under
// test.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace po::vim::test {

std::string Be16(std::uint16_t value);
std::string Be32(std::uint32_t value);

struct FileEntry {
  std::uint32_t id = 0;
  std::string data;
  // When set, the descriptor names these instead of where the data lies.
  std::int64_t offset_override = -1;
  std::int64_t length_override = -1;
};

// A file of `entries`, their data after the table in the order given.
std::string AppleSingleFileOf(const std::vector<FileEntry>& entries, std::uint32_t version = 0x00020000,
                              const std::string& filler = std::string(16, '\0'),
                              std::uint32_t magic = 0x00051600);

// What a version 2 file holds by entry id, with the descriptors' order.
struct CheckedFile {
  std::vector<std::string> problems;
  std::vector<std::uint32_t> order;
  std::map<std::uint32_t, std::string> entries;
  std::uint32_t data_start = 0;  // the first byte after the descriptors
};

// Checks a version 2 file against the published layout: the header, the
// descriptors inside the file, entry data inside it after the table and
// not overlapping, ids not 0 and not repeated, and the sizes the format
// gives its standard entries (icon 256 bytes, file dates 16, Finder
// information 32).
CheckedFile CheckAppleSingleLayout(const std::string& file);

}  // namespace po::vim::test
