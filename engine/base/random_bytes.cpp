#include "engine/base/random_bytes.h"

#include <random>

namespace po {

void FillRandomBytes(std::uint8_t* buf, std::size_t n) {
  std::random_device source;
  std::size_t at = 0;
  while (at < n) {
    unsigned value = source();
    for (std::size_t k = 0; k < sizeof(value) && at < n; ++k, ++at) {
      buf[at] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
  }
}

std::uint16_t RandomWord() {
  std::uint8_t bytes[2];
  FillRandomBytes(bytes, sizeof bytes);
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace po
