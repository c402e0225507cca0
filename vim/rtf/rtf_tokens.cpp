/*
 * Splits the document into braces, characters and control words, moving the shared position in the
 * reader state past each. NextRaw() gives the tokens as they stand, without line breaks and
 * unknown words. Next() also hides whole destinations: it reads a colour table into the state and
 * passes over the rest of such a group. SkipGroup() stops in front of the closing brace, so the
 * caller still gets a close for each open it has seen.
 */
#include "vim/rtf/rtf_tokens.h"

#include <string>

namespace po::vim {
namespace {

bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
int HexValue(std::uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::uint8_t kBadColour = 0x70;

}  // namespace

RtfToken RtfTokenizer::NextRaw() {
  for (;;) {
    const std::uint32_t start = state_.position;
    const std::uint8_t c = At(start);
    RtfToken token;
    token.start = start;
    // The position stays on the zero byte, so further calls give the end again.
    if (c == 0) return token;
    ++state_.position;
    if (c == '\r' || c == '\n') continue;
    if (c == '{') {
      token.kind = RtfTokenKind::kOpen;
    } else if (c == '}') {
      token.kind = RtfTokenKind::kClose;
    } else if (c != '\\') {
      token.kind = RtfTokenKind::kText;
      token.character = c;
    } else {
      token = ReadControl(start);
      // Just the word is dropped; text after it in the same group is still read.
      if (token.kind == RtfTokenKind::kWord && token.word == RtfWord::kUnknown) continue;
    }
    return token;
  }
}

RtfToken RtfTokenizer::ReadControl(std::uint32_t start) {
  RtfToken token;
  token.start = start;
  token.kind = RtfTokenKind::kWord;
  const std::uint8_t c = At(state_.position);
  if (c == 0) {
    token.kind = RtfTokenKind::kEnd;
    return token;
  }
  if (IsLetter(c)) {
    std::string name;
    while (IsLetter(At(state_.position))) {
      if (name.size() < kLongestRtfWord) name += static_cast<char>(At(state_.position));
      ++state_.position;
    }
    token.word = FindRtfWord(name);
    ReadNumber(token);
    // One blank after a word belongs to the word; a second one is text.
    if (At(state_.position) == ' ') ++state_.position;
    return token;
  }
  ++state_.position;
  if (c == '\'') {
    const int high = HexValue(At(state_.position));
    // The second digit is looked at only if the first is valid. "\'e9" gives 14 * 16 + 9 = 233.
    const int low = high < 0 ? -1 : HexValue(At(state_.position + 1));
    if (low < 0) {
      // Not two hexadecimal digits: the symbol gives nothing, and what
      // follows is read as it stands.
      token.word = RtfWord::kUnknown;
      return token;
    }
    state_.position += 2;
    token.kind = RtfTokenKind::kHex;
    token.character = static_cast<std::uint8_t>(high * 16 + low);
    return token;
  }
  // Control symbols: "|", "-", ":" and any other character not in the
  // table are ignored.
  token.word = FindRtfWord(std::string(1, static_cast<char>(c)));
  token.value = kNoRtfNumber;
  return token;
}

void RtfTokenizer::ReadNumber(RtfToken& token) {
  // A minus sign without a digit after it is left in the document as text.
  const bool negative = At(state_.position) == '-' && IsDigit(At(state_.position + 1));
  if (!negative && !IsDigit(At(state_.position))) {
    token.value = kNoRtfNumber;
    return;
  }
  if (negative) ++state_.position;
  // Digits beyond 16 bits are read and the value held at the 16-bit edge.
  std::int32_t value = 0;
  while (IsDigit(At(state_.position))) {
    // Once past 32768 the value stops growing, so it cannot overflow 32 bits while the remaining
    // digits are consumed. 99999 is then held at 32767, and -40000 at -32768.
    if (value <= 32768) value = value * 10 + (At(state_.position) - '0');
    ++state_.position;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  token.value = static_cast<std::int16_t>(value);
  token.has_number = true;
}

RtfToken RtfTokenizer::Next() {
  for (;;) {
    RtfToken token = NextRaw();
    if (token.kind != RtfTokenKind::kWord) return token;
    if (token.word == RtfWord::kSkippedDestination) {
      SkipGroup();
      continue;
    }
    if (token.word == RtfWord::kColortbl) {
      // Fills at most 16 entries; SkipGroup() then passes over whatever is left of the table.
      ReadColourTable();
      SkipGroup();
      continue;
    }
    return token;
  }
}

void RtfTokenizer::SkipGroup() {
  std::uint32_t depth = 0;
  for (;;) {
    const std::uint8_t c = At(state_.position);
    if (c == 0) return;
    if (c == '}') {
      // The brace that closes the group itself is not consumed.
      if (depth == 0) return;
      --depth;
    } else if (c == '{') {
      ++depth;
    } else if (c == '\\') {
      // An escaped brace or backslash does not count.
      if (At(state_.position + 1) == 0) {
        // A backslash as the last byte: step onto the zero and stop there, not beyond it.
        ++state_.position;
        return;
      }
      ++state_.position;
    }
    ++state_.position;
  }
}

void RtfTokenizer::ReadColourTable() {
  for (std::uint8_t& entry : state_.colours) {
    bool given = false;  // components or other words met in this entry
    bool bad = false;
    std::uint8_t colour = 0;
    for (;;) {
      const std::uint32_t start = state_.position;
      const RtfToken token = NextRaw();
      if (token.kind == RtfTokenKind::kEnd) return;
      if (token.kind == RtfTokenKind::kClose) {
        // The table ends early: this entry is bad, the rest stay, and the
        // brace closes the group.
        entry = kBadColour;
        // Going back to the brace lets SkipGroup() stop at once and Next() return it as a close.
        state_.position = start;
        return;
      }
      if (token.kind == RtfTokenKind::kText) {
        if (token.character != ';') continue;
        // An entry of just ";" keeps the colour it had before.
        if (given) entry = bad ? kBadColour : colour;
        break;
      }
      given = true;
      if (token.kind != RtfTokenKind::kWord) {
        bad = true;
      } else if (token.word == RtfWord::kRed || token.word == RtfWord::kGreen || token.word == RtfWord::kBlue) {
        if (token.value > 0) {
          // Red sets bit 2, green bit 1 and blue bit 0. A component above 128 also sets the bright
          // bit, so red 255 alone gives 4 + 8 = 12, and red 128 gives 4.
          colour |= token.word == RtfWord::kRed ? 4 : token.word == RtfWord::kGreen ? 2 : 1;
        }
        if (token.value > 128) colour |= 8;
      } else {
        bad = true;
      }
    }
  }
}

}  // namespace po::vim
