/*
 * Reads and writes header words byte by byte, so the machine's byte order plays no part, and tests
 * whether a header describes a picture fit for import.
 */
#include "messages/streams/pcx_header.h"

#include <cstring>

namespace po {

// The caller must supply 128 readable bytes, since no length is passed.
PcxHeader::PcxHeader(const std::uint8_t* bytes) { std::memcpy(bytes_.data(), bytes, bytes_.size()); }

std::uint16_t PcxHeader::Word(std::size_t at) const {
  return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
}

void PcxHeader::SetWord(std::size_t at, std::uint16_t v) {
  bytes_[at] = static_cast<std::uint8_t>(v & 0xFF);
  bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool CheckHeader(const PcxHeader& h) {
  if (h.Byte(pcx_at::kManufacturer) != 10 || h.Byte(pcx_at::kVersion) < 2) return false;
  if (h.Byte(pcx_at::kEncoding) != 1 || h.Byte(pcx_at::kBitsPerPixel) != 1) return false;
  if (h.Byte(pcx_at::kLineDoubling) != 0 || h.Byte(pcx_at::kPlanes) != 1) return false;
  if (h.xmax() < h.xmin() || h.ymax() < h.ymin()) return false;
  const std::uint32_t width = h.width();
  if (width > kMaxFaxWidth) return false;
  // A width of 9 needs 2 bytes, so 2 or 3 pass; 1,728 needs 216.
  const std::uint32_t needed = (width + 7) >> 3;
  return h.bytes_per_line() == needed || h.bytes_per_line() == needed + 1;
}

}  // namespace po
