#include "engine/base/random_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <random>

namespace po {

void FillRandomBytes(std::uint8_t* buf, std::size_t n) {
  // The system's entropy in one call per 256 bytes: asking the processor's
  // seed instruction for every word (as std::random_device does) costs a
  // listing program most of its start-up.
  constexpr std::size_t kEntropyChunk = 256;
  std::size_t at = 0;
  while (at < n) {
    const std::size_t chunk = std::min(kEntropyChunk, n - at);
    if (::getentropy(buf + at, chunk) != 0) break;
    at += chunk;
  }
  if (at == n) return;
  std::random_device source;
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
