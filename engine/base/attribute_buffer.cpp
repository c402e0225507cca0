/*
 * Hands attribute values back to a caller. A shared helper picks the target buffer and checks its
 * room before a byte is copied, and the word and long forms go through the raw-byte form.
 */
#include "engine/base/attribute_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/root.h"

namespace po {
namespace {

// The caller's buffer when it holds `needed` bytes; a new one of
// `allocate` bytes when the caller gave none; else null.
void* TargetFor(void* buffer, std::size_t size, std::size_t needed, std::size_t allocate) {
  // A given buffer that is too small yields null and no allocation, so only a caller that passed
  // null receives memory to release.
  if (buffer != nullptr) return size >= needed ? buffer : nullptr;
  return EngineAlloc(std::max(needed, allocate));
}

}  // namespace

void* AnswerBytes(void* buffer, std::size_t size, const void* value, std::size_t n) {
  void* target = TargetFor(buffer, size, n, n);
  if (target != nullptr && n > 0) std::memcpy(target, value, n);
  return target;
}

void* AnswerText(void* buffer, std::size_t size, std::string_view text, std::size_t allocate_size) {
  // The closing zero counts: a text of 4 characters needs 5 bytes, and a buffer of 4 is left
  // untouched.
  std::size_t needed = text.size() + 1;
  void* target = TargetFor(buffer, size, needed, allocate_size);
  if (target == nullptr) return nullptr;
  auto* out = static_cast<char*>(target);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return target;
}

void* AnswerWord(void* buffer, std::size_t size, std::uint16_t value) {
  return AnswerBytes(buffer, size, &value, sizeof value);
}

void* AnswerLong(void* buffer, std::size_t size, std::uint32_t value) {
  return AnswerBytes(buffer, size, &value, sizeof value);
}

}  // namespace po
