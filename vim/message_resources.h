#pragma once
// The VIM layer's message resource file vimmsg.ri: the texts of its status
// codes and of the engine's error codes, and the names it composes messages
// and talks to the engine with. Layout (16-bit little-endian numbers): 6
// bytes not examined, the group count N at 6, N group sizes at 8, then the
// groups one after another; the whole file is under 65,536 bytes. A group
// is a table of 16-bit offsets (relative to the group's start; the table
// ends where the first text begins) followed by zero-terminated texts.
// Text index = group × 256 + entry.
//
// The file's bytes are untrusted: an offset outside its group, a table
// entry past the group's first text, or a text without its zero inside the
// group gives no text.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "vim/vim_status.h"

namespace po::vim {

// Where the texts are: statuses 0 to 27 at their own number, engine codes 0
// to -51 at 28 - code, texts by id from 0x1001 on at 80 + (id - 0x1001).
inline constexpr std::uint32_t kFirstEngineTextIndex = 28;
inline constexpr std::uint32_t kFirstIdTextIndex = 80;
inline constexpr std::uint32_t kFirstTextId = 0x1001;
inline constexpr std::uint32_t kVersionTextId = 0x1001;
inline constexpr char kResourceVersion[] = "1.03";
inline constexpr char kResourceFileName[] = "vimmsg.ri";
inline constexpr std::uint32_t kLargestResourceFile = 65535;

class MessageResources {
 public:
  // Loads the file at `path` (a name for the platform layer): 22 when it
  // cannot be opened or its header is short, 24 when its group sizes are
  // short or run past its end or it is 65,536 bytes or more, 8 without
  // memory, 26 unless its version text reads "1.03". Nothing stays loaded
  // after a failure.
  VimStatus Load(const std::string& path);
  void Free();
  bool loaded() const { return !bytes_.empty(); }

  // The text at `index`, or null.
  const char* Text(std::uint32_t index) const;
  // The text with `id`: from 0x1001 on the texts by id; 0x1000 plus an
  // engine code 0 to -51 that code's text; any other id none.
  const char* TextById(std::uint32_t id) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint16_t groups_ = 0;
};

// The layer's resource file, read from the program's own directory only
// (never from the current one: it names the folders that message removal
// spares and the author of post-office drafts).
VimStatus LoadMessageResources(const char* file_name);
void FreeMessageResources();
const char* GetResourceText(std::uint32_t index);
const char* GetResourceTextById(std::uint32_t id);

}  // namespace po::vim
