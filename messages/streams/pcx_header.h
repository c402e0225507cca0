#pragma once
// The 128-byte PCX file header at the start of stored fax content and of
// PCX files (16-bit values little-endian):
//
//   0  manufacturer (10)   1  version        2  encoding: 1 run length,
//   3  bits per pixel      4  xmin  6  ymin     3 Group 3 one-dimensional
//   8  xmax  10 ymax (inclusive)            64  line doubling (0 plain)
//  65  planes             66  bytes per line
//
// Every other byte passes through unchanged.

#include <array>
#include <cstdint>

namespace po {

inline constexpr std::uint32_t kPcxHeaderSize = 128;
inline constexpr std::uint32_t kMaxFaxWidth = 1728;

namespace pcx_at {
inline constexpr std::size_t kManufacturer = 0;
inline constexpr std::size_t kVersion = 1;
inline constexpr std::size_t kEncoding = 2;
inline constexpr std::size_t kBitsPerPixel = 3;
inline constexpr std::size_t kXMin = 4;
inline constexpr std::size_t kYMin = 6;
inline constexpr std::size_t kXMax = 8;
inline constexpr std::size_t kYMax = 10;
inline constexpr std::size_t kLineDoubling = 64;
inline constexpr std::size_t kPlanes = 65;
inline constexpr std::size_t kBytesPerLine = 66;
}  // namespace pcx_at

class PcxHeader {
 public:
  PcxHeader() = default;
  explicit PcxHeader(const std::uint8_t* bytes);

  std::uint8_t Byte(std::size_t at) const { return bytes_[at]; }
  void SetByte(std::size_t at, std::uint8_t v) { bytes_[at] = v; }
  std::uint16_t Word(std::size_t at) const;
  void SetWord(std::size_t at, std::uint16_t v);

  std::uint16_t xmin() const { return Word(pcx_at::kXMin); }
  std::uint16_t ymin() const { return Word(pcx_at::kYMin); }
  std::uint16_t xmax() const { return Word(pcx_at::kXMax); }
  std::uint16_t ymax() const { return Word(pcx_at::kYMax); }
  std::uint16_t bytes_per_line() const { return Word(pcx_at::kBytesPerLine); }
  // Width and height; 0 when the maximum lies below the minimum.
  std::uint32_t width() const { return xmax() >= xmin() ? std::uint32_t{xmax()} - xmin() + 1 : 0; }
  std::uint32_t height() const { return ymax() >= ymin() ? std::uint32_t{ymax()} - ymin() + 1 : 0; }

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }

 private:
  std::array<std::uint8_t, kPcxHeaderSize> bytes_{};
};

// What an imported PCX file must be: manufacturer 10, version 2 or later,
// run-length encoding, 1 bit per pixel in 1 plane, no line doubling, the
// maxima not below the minima, at most 1,728 pixels wide, and bytes per
// line (width + 7) / 8 or one more.
bool CheckHeader(const PcxHeader& header);

}  // namespace po
