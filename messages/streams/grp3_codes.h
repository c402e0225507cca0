#pragma once
// The one-dimensional modified Huffman codes of Group 3 fax (ITU-T T.4):
// terminating codes for runs 0 to 63 and make-up codes for runs 64 to
// 1,728, one table per colour, as bit strings.

#include <cstdint>
#include <span>

namespace po {

struct RunCode {
  std::uint16_t run;
  const char* bits;
};

std::span<const RunCode> WhiteRunCodes();
std::span<const RunCode> BlackRunCodes();

}  // namespace po
