#pragma once
// How the titled lists and participants hand out an attribute value: into
// the caller's buffer, or into one the engine allocates (EngineAlloc) when
// the caller gives none. Null when the caller's buffer is too small or no
// memory is left.

#include <cstddef>
#include <string_view>

namespace po {

// `n` bytes of a number or record.
void* AnswerValue(const void* value, std::size_t n, void* buffer, std::size_t size);
// A zero-terminated text; an allocated buffer has `allocated_size` bytes
// (the size the attribute promises), at least the text and its zero.
void* AnswerText(std::string_view text, std::size_t allocated_size, void* buffer, std::size_t size);

}  // namespace po
