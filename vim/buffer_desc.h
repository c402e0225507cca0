#pragma once
// The item content descriptor the application hands the VIM layer: its
// content in memory (a buffer) or in a DOS file (a name).

#include <cstdint>

namespace po::vim {

struct VimBufferDesc {
  // In: the buffer's capacity or the content's size; out: bytes delivered.
  std::uint32_t size = 0;
  // The content in memory, or null for a file.
  void* buffer = nullptr;
  // Where in the item (or the file) to start.
  std::uint32_t position = 0;
  // The file holding the content, used when there is no buffer.
  const char* file_name = nullptr;
};

}  // namespace po::vim
