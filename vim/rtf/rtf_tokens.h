#pragma once
// The tokens of an RTF document: group braces, text characters, characters
// given in hexadecimal, and control words with their number. Skipped
// destinations and the colour table are dealt with here and never handed
// out.

#include <cstdint>

#include "vim/rtf/rtf_control_words.h"
#include "vim/rtf/rtf_input.h"
#include "vim/rtf/rtf_reader.h"

namespace po::vim {

enum class RtfTokenKind { kEnd, kOpen, kClose, kText, kHex, kWord };

struct RtfToken {
  RtfTokenKind kind = RtfTokenKind::kEnd;
  std::uint8_t character = 0;  // kText, kHex
  RtfWord word = RtfWord::kUnknown;
  // The word's number, clamped to 16 bits; a word without digits has
  // 0x843F, which counts as on.
  std::int16_t value = 0;
  bool has_number = false;
  std::uint32_t start = 0;  // where the token began
};

inline constexpr std::int16_t kNoRtfNumber = static_cast<std::int16_t>(0x843F);

class RtfTokenizer {
 public:
  RtfTokenizer(RtfInput& input, RtfReaderState& state) : input_(input), state_(state) {}

  // The next token the reader acts on (words it ignores are passed over).
  RtfToken Next();
  // The next token as it stands in the document.
  RtfToken NextRaw();

 private:
  std::uint8_t At(std::uint32_t position) { return input_.CharAt(position); }
  RtfToken ReadControl(std::uint32_t start);
  void ReadNumber(RtfToken& token);
  // Moves to the brace that closes the group the position is in (or to
  // the end), leaving that brace to be read.
  void SkipGroup();
  void ReadColourTable();

  RtfInput& input_;
  RtfReaderState& state_;
};

}  // namespace po::vim
