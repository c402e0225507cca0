/*
 * Both functions settle on a destination first and copy last, so a refused buffer is left
 * unwritten.
 */
#include "engine/titled_attribute.h"

#include <algorithm>
#include <cstring>

#include "engine/root.h"

namespace po {

void* AnswerValue(const void* value, std::size_t n, void* buffer, std::size_t size) {
  if (buffer == nullptr) {
    buffer = EngineAlloc(n);
    if (buffer == nullptr) return nullptr;
  } else if (size < n) {
    return nullptr;
  }
  std::memcpy(buffer, value, n);
  return buffer;
}

void* AnswerText(std::string_view text, std::size_t allocated_size, void* buffer, std::size_t size) {
  if (buffer == nullptr) {
    // A promised size that is too small is raised: "Inbox" with 4 gets 6 bytes.
    allocated_size = std::max(allocated_size, text.size() + 1);
    buffer = EngineAlloc(allocated_size);
    if (buffer == nullptr) return nullptr;
    // Clears the bytes behind the text, which the copy below does not reach.
    std::memset(buffer, 0, allocated_size);
  } else if (size < text.size() + 1) {
    return nullptr;
  }
  std::memcpy(buffer, text.data(), text.size());
  static_cast<char*>(buffer)[text.size()] = '\0';
  return buffer;
}

}  // namespace po
