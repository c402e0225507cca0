#pragma once
// The item writers: content the application gives (in memory or in a DOS
// file, vim/vim.h's VimBufferDesc) becomes an item of a draft. Each writer
// checks its source before it changes the draft, and an item it added is
// deleted again on every later failure, so a failed call leaves the draft
// as it was. The caller's descriptor and content are never written.

#include <array>
#include <cstdint>

#include "engine/flat/flat_api.h"
#include "vim/buffer_desc.h"
#include "vim/vim_status.h"

namespace po::vim {

class DraftMessage;

// A message holds at most this many items.
inline constexpr std::uint32_t kMaxMessageItems = 20;
// Text and rich text hold at most this many bytes.
inline constexpr std::uint32_t kLargestTextItem = 20480;

// By ASCII-case-blind type name: "VIM_TEXT" a text item in lines of at
// most 81 characters, "VIM_UNWRAPPED_TEXT" one whose long lines are
// wrapped at blanks, "VIM_FAX" a fax item, "VIM_RTF" a text item from a
// rich-text document; 25 for any other name. Without a title a text item
// is titled TextItemTitle, a fax or rich-text item after its file.
VimStatus WriteItemByType(DraftMessage& draft, const char* type_name, const char* title, const VimBufferDesc& desc);

// Form 55 a file item holding the file's bytes, form 5 a Macintosh file
// from an AppleSingle file; 5 for another form. Without a title the item
// is titled with the path.
VimStatus WriteFileItem(DraftMessage& draft, const char* title, const char* path, std::uint32_t form);

// The record that follows a text item's content: three 32-bit zeros, the
// text's class byte (23 plain text, 112 text from rich text), the 16-bit
// line count and the 32-bit text size, little-endian.
struct TextAttributeRecord {
  static constexpr std::uint8_t kPlainText = 23;
  static constexpr std::uint8_t kRichText = 112;
  static constexpr std::size_t kSize = 19;

  std::uint8_t text_class = kPlainText;
  std::uint16_t line_count = 0;
  std::uint32_t text_size = 0;
};
std::array<std::uint8_t, TextAttributeRecord::kSize> EncodeTextAttributeRecord(const TextAttributeRecord& record);
// The engine's form of the record's stored bytes (no stream files named).
TextItemTransfer TextTransferOf(const std::array<std::uint8_t, TextAttributeRecord::kSize>& bytes);

}  // namespace po::vim
