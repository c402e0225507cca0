#pragma once
// Unpredictable bytes for key headers, fresh file keys and the filler of
// stored passwords. They come from the system's random source rather than
// from a generator seeded with the clock, so that a new file key cannot be
// guessed from the time it was made.

#include <cstddef>
#include <cstdint>

namespace po {

void FillRandomBytes(std::uint8_t* buf, std::size_t n);
std::uint16_t RandomWord();

}  // namespace po
