#pragma once
// The 190-byte file header in front of an exported image (16-bit values
// little-endian):
//
//   0  1 byte 0           1  1 byte 1          2  0x8190       4  0x938E
//   6  182, the rest      8  1                10  8           12  190, where
//  14, 16, 18  0         20  2                22  162             data starts
//  24  image kind (low byte of the data stream's sub-stream number)
//  25  low byte of the data stream's class word      26..47  0
//  48  colour count: 17 for kinds 4, 6, 7, 14, 16, 18, else 0
//  50  colour table for those kinds: 17 entries of a signed index and
//      red, green, blue (16 bits each)                186, 188  0
//
// A stored header stream replaces bytes 8 and up; without one they are
// made up from the data stream.

#include <array>
#include <cstdint>

namespace po {

inline constexpr std::uint32_t kImageFileHeaderSize = 190;
inline constexpr std::uint32_t kImageHeaderLead = 8;
inline constexpr std::uint32_t kImageHeaderBody = kImageFileHeaderSize - kImageHeaderLead;  // 182

using ImageFileHeader = std::array<std::uint8_t, kImageFileHeaderSize>;

// The first 8 bytes alone, the rest 0.
ImageFileHeader ImageHeaderLead();
// The whole made-up header for a data stream of `kind` and `class_word`.
ImageFileHeader MakeImageFileHeader(std::uint16_t kind, std::uint16_t class_word);

}  // namespace po
