#pragma once
// How an engine object hands an attribute value to its caller: written
// into the caller's buffer when one is given and the value fits in its
// size, else into a buffer the engine allocates (EngineAlloc) for the
// caller to release. Numbers are in the machine's own order, as the
// caller reads them into a variable. Each returns the buffer used, or null
// when the caller's buffer is too small or no memory could be had.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace po {

void* AnswerBytes(void* buffer, std::size_t size, const void* value, std::size_t n);
// A zero-terminated text. An allocated buffer has `allocate_size` bytes
// (the size the attribute promises), and at least the text and its zero.
void* AnswerText(void* buffer, std::size_t size, std::string_view text, std::size_t allocate_size = 0);
void* AnswerWord(void* buffer, std::size_t size, std::uint16_t value);
void* AnswerLong(void* buffer, std::size_t size, std::uint32_t value);

}  // namespace po
