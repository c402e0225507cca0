#pragma once
// The rich-text reader: turns an RTF document into lines of text with
// attribute runs, as text items store them. Each attribute is a text-mode
// screen attribute; its word holds the foreground colour in bits 0-3, the
// background in bits 4-6 and the styles bold (bit 8), italic (9) and
// underline (10), which choose the background. Only a small part of RTF
// is understood (plain text, the special characters, colours, styles,
// line and paragraph ends, paragraph spacing); everything else is
// skipped. The document is untrusted: every line's runs add up to exactly
// its text, and no read or write leaves the caller's buffers.

#include <array>
#include <cstddef>
#include <cstdint>

#include "vim/rtf/rtf_input.h"

namespace po::vim {

class RtfSource;

inline constexpr std::uint16_t kInitialRtfAttribute = 0x70;
inline constexpr std::size_t kRtfStackDepth = 10;
// The text buffer the item writer reads lines into: at most 77
// characters, then CR LF and a zero.
inline constexpr std::size_t kRtfLineBuffer = 80;

// The runs buffer a line of a text buffer of `text_size` bytes needs:
// at most one run per character, and the ending zero byte.
constexpr std::size_t RtfRunsBufferSize(std::size_t text_size) { return 2 * text_size + 1; }

struct RtfReaderState {
  std::int16_t version = 0;
  // The last character-set word met (1 ansi, 2 mac, 3 pc, 4 pca); kept,
  // not used.
  std::uint16_t charset = 0;
  // Colour table index to screen colour (IRGB) or 0x70 for a bad entry.
  // Until a colour table says otherwise, and for entries given as only
  // ";", index n is colour n, which is how the writer's table reads.
  std::array<std::uint8_t, 16> colours = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The attributes of the open groups; the top is the current one.
  std::array<std::uint16_t, kRtfStackDepth> stack = {kInitialRtfAttribute};
  std::uint16_t depth = 1;
  // In lines.
  std::int16_t space_before = 0;
  std::int16_t space_after = 0;
  std::int16_t pending_empty_lines = 0;
  // Where the next token starts in the document.
  std::uint32_t position = 0;
};

// Reads the document's start: "{" and "\rtf1", then everything up to the
// first text, special character, colour word or hexadecimal character,
// where the body starts (the character set and the paragraph spacing met
// on the way are kept). False when the document does not start so.
bool ReadRtfHeader(RtfInput& input, RtfReaderState& state);

// Reads the next line: its text into `text` (at most `text_size` - 3
// characters, then CR LF and a zero; lines are cut after their last blank
// beyond 65 characters, or after 66 without one) and its runs into `runs`
// (pairs of length and attribute byte, then a zero byte; `runs` holds
// RtfRunsBufferSize(text_size) bytes), `*runs_length` counting the zero.
// True when a line was read; false, with nothing read, once the document
// has nothing more to give.
bool ReadRtfLine(RtfInput& input, char* text, std::size_t text_size, std::uint8_t* runs,
                 std::uint16_t* runs_length, RtfReaderState& state);

// The same over the item writers' rich-text source.
bool ReadRtfHeader(RtfSource& source, RtfReaderState& state);
bool ReadRtfLine(RtfSource& source, char* text, std::size_t text_size, std::uint8_t* runs,
                 std::uint16_t* runs_length, RtfReaderState& state);

}  // namespace po::vim
