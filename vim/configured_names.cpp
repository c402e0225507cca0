/*
 * Keeps the names in fixed buffers that start out with the built-in defaults and are overwritten
 * in place from the resource texts. A name can therefore be read before any load, and a pointer
 * handed out earlier shows the new text after a later one.
 */
#include "vim/configured_names.h"

#include <array>
#include <cstring>

#include "vim/message_resources.h"

namespace po::vim {
namespace {

struct NameSource {
  std::uint32_t id;
  const char* default_text;
};

// The entries must stand in the order of the ConfiguredName values, which index this table and the
// buffers directly.
constexpr std::array<NameSource, kConfiguredNameCount> kSources = {{
    {0x1005, "TARNWICK"},
    {0x1006, "Text Item"},
    {0x1007, "Tarnwick VIM 2.00"},
    {0x1008, "Message Log"},
    {0x1009, "Drafts"},
    {0x100a, "Administrator"},
    {0x100b, "Trash"},
}};

using NameBuffer = std::array<char, kConfiguredNameSize>;

void Fill(NameBuffer* buffer, const char* text) {
  // One byte is held back for the zero: a text of 200 characters keeps its first 127, and the zero
  // goes to index 127.
  std::size_t length = strnlen(text, buffer->size() - 1);
  std::memcpy(buffer->data(), text, length);
  (*buffer)[length] = 0;
}

std::array<NameBuffer, kConfiguredNameCount>& Names() {
  static std::array<NameBuffer, kConfiguredNameCount> names = [] {
    std::array<NameBuffer, kConfiguredNameCount> defaults{};
    for (std::size_t i = 0; i < kConfiguredNameCount; ++i) Fill(&defaults[i], kSources[i].default_text);
    return defaults;
  }();
  return names;
}

}  // namespace

void LoadConfiguredNames() {
  for (std::size_t i = 0; i < kConfiguredNameCount; ++i) {
    const char* text = GetResourceTextById(kSources[i].id);
    // A reload that lacks a name puts the default back; text from an earlier load does not
    // survive.
    Fill(&Names()[i], text != nullptr ? text : kSources[i].default_text);
  }
}

const char* ConfiguredNameText(ConfiguredName name) { return Names()[static_cast<std::size_t>(name)].data(); }

const char* DefaultConfiguredName(ConfiguredName name) {
  return kSources[static_cast<std::size_t>(name)].default_text;
}

}  // namespace po::vim
