#pragma once
// Test-side picture helpers, written apart from the engine's filters: a
// bitmap of 1-bit lines (white 1), its PCX file, the decoding of a PCX
// file back to a bitmap, and Group 3 coding of lines.

#include <cstdint>
#include <string>
#include <vector>

namespace po::test {

struct Bitmap {
  std::uint32_t width = 0;  // pixels
  std::uint32_t bytes_per_line = 0;
  std::vector<std::string> lines;
  bool operator==(const Bitmap&) const = default;
};

// A picture of `height` lines with a pattern given by `seed`.
Bitmap MakeBitmap(std::uint32_t width, std::uint32_t height, unsigned seed);
// The 128-byte header with these fields (xmin = ymin = 0).
std::string PcxHeaderBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_line,
                           std::uint8_t encoding = 1, std::uint8_t doubling = 0);
// Run-length codes each line (runs of at most 63, never across lines).
std::string PcxRuns(const Bitmap& bitmap);
std::string PcxFile(const Bitmap& bitmap);
// The lines of a PCX file (1 bit, 1 plane); false when it is not one.
bool DecodePcx(const std::string& file, Bitmap* bitmap);
// Group 3 one-dimensional coding of the first `width` pixels of each line,
// each line padded to whole bytes.
std::string Group3Lines(const Bitmap& bitmap, std::uint32_t width);

}  // namespace po::test
