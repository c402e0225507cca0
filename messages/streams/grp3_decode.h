#pragma once
// Grp3Decode: turns one-dimensional Group 3 coded lines into bitmap lines
// (1 bit a pixel, leftmost in the most significant bit, white 1, black 0).
// Every line starts on a byte boundary with a white run, runs alternate
// colours, and there are no EOL codes between lines. The first line that
// does not decode (the data ends, a run overruns the line, an EOL or fill
// sequence) ends the image: later reads give 0.
//
// Read modes: 1 the next line into the buffer (n at least bytes per
// line): bytes per line, or 0; 2 one byte of the current line (n 1).

#include <array>
#include <cstdint>
#include <vector>

#include "messages/streams/filter.h"
#include "messages/streams/pcx_header.h"

namespace po {

// The longest line the decoder takes, in bytes.
inline constexpr std::uint32_t kMaxGroup3LineBytes = 512;

class Grp3Decode : public Filter {
 public:
  // Reads coded bytes from `reader` (mode 6, one at a time); the line
  // width is 8 x the header's bytes per line. The header stays the
  // caller's.
  Grp3Decode(Filter* reader, const PcxHeader* header);

  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t, std::uint32_t, const void*) override { return 0; }

  // Decodes one line into `line` (bytes per line bytes): false when it
  // does not decode.
  bool DecodeLine(std::uint8_t* line);

 private:
  bool NextBit(int* bit);
  // The length of the next code word of `black`'s table; -1 when none.
  std::int32_t NextRun(bool black);

  const PcxHeader* header_;
  bool failed_ = false;
  std::uint32_t line_left_ = 0;
  std::uint32_t line_cursor_ = 0;
  std::uint8_t byte_ = 0;
  int bits_left_ = 0;
  std::array<std::uint8_t, kMaxGroup3LineBytes> line_{};
};

}  // namespace po
