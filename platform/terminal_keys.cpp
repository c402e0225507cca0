#include "platform/terminal_keys.h"

#include <array>
#include <string>
#include <vector>

#include "platform/code_page_text.h"

namespace po {
namespace {

constexpr int kEsc = 0x1B;

// BIOS shift state bits.
constexpr std::uint8_t kShiftShift = 0x02;
constexpr std::uint8_t kShiftAlt = 0x08;

enum class Named { kUp, kDown, kLeft, kRight, kHome, kEnd, kInsert, kDelete, kPageUp, kPageDown, kCount };

// BIOS scan codes of the cursor keys: plain (Shift gives the same), with
// Ctrl, with Alt.
struct CursorScans {
  std::uint8_t plain, ctrl, alt;
};
constexpr std::array<CursorScans, static_cast<int>(Named::kCount)> kCursorScans = {{
    {72, 0x8D, 0x98},  // Up
    {80, 0x91, 0xA0},  // Down
    {75, 0x73, 0x9B},  // Left
    {77, 0x74, 0x9D},  // Right
    {71, 0x77, 0x97},  // Home
    {79, 0x75, 0x9F},  // End
    {82, 0x92, 0xA2},  // Insert
    {83, 0x93, 0xA3},  // Delete
    {73, 0x84, 0x99},  // Page Up
    {81, 0x76, 0xA1},  // Page Down
}};

// The terminal's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4) as BIOS
// shift bits.
std::uint8_t ShiftBits(int modifier) {
  int m = modifier > 1 ? modifier - 1 : 0;
  std::uint8_t bits = 0;
  if (m & 1) bits |= kShiftShift;
  if (m & 2) bits |= kShiftAlt;
  if (m & 4) bits |= kShiftCtrl;
  return bits;
}

DecodedKey CursorKey(Named key, std::uint8_t shift) {
  const CursorScans& s = kCursorScans[static_cast<int>(key)];
  std::uint8_t scan = (shift & kShiftAlt) ? s.alt : (shift & kShiftCtrl) ? s.ctrl : s.plain;
  return DecodedKey{ScanKey(scan), shift};
}

// F1 to F12 (n = 1..12) with their Shift, Ctrl and Alt scan codes.
DecodedKey FunctionKey(int n, std::uint8_t shift) {
  std::uint8_t plain, shifted, ctrl, alt;
  if (n <= 10) {
    plain = static_cast<std::uint8_t>(0x3B + n - 1);
    shifted = static_cast<std::uint8_t>(0x54 + n - 1);
    ctrl = static_cast<std::uint8_t>(0x5E + n - 1);
    alt = static_cast<std::uint8_t>(0x68 + n - 1);
  } else {
    int k = n - 11;
    plain = static_cast<std::uint8_t>(0x85 + k);
    shifted = static_cast<std::uint8_t>(0x87 + k);
    ctrl = static_cast<std::uint8_t>(0x89 + k);
    alt = static_cast<std::uint8_t>(0x8B + k);
  }
  std::uint8_t scan = (shift & kShiftAlt)     ? alt
                      : (shift & kShiftCtrl)  ? ctrl
                      : (shift & kShiftShift) ? shifted
                                              : plain;
  return DecodedKey{ScanKey(scan), shift};
}

// Keys named by the final byte of "ESC [ ... X" or "ESC O X".
std::optional<DecodedKey> LetterKey(int final_byte, std::uint8_t shift) {
  switch (final_byte) {
    case 'A': return CursorKey(Named::kUp, shift);
    case 'B': return CursorKey(Named::kDown, shift);
    case 'C': return CursorKey(Named::kRight, shift);
    case 'D': return CursorKey(Named::kLeft, shift);
    case 'H': return CursorKey(Named::kHome, shift);
    case 'F': return CursorKey(Named::kEnd, shift);
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(final_byte - 'P' + 1, shift);
    case 'Z': return DecodedKey{ScanKey(keys::kScanShiftTab), static_cast<std::uint8_t>(shift | kShiftShift)};
    default: return std::nullopt;
  }
}

// Keys of the form "ESC [ n ~".
std::optional<DecodedKey> TildeKey(int number, std::uint8_t shift) {
  switch (number) {
    case 1: case 7: return CursorKey(Named::kHome, shift);
    case 2: return CursorKey(Named::kInsert, shift);
    case 3: return CursorKey(Named::kDelete, shift);
    case 4: case 8: return CursorKey(Named::kEnd, shift);
    case 5: return CursorKey(Named::kPageUp, shift);
    case 6: return CursorKey(Named::kPageDown, shift);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(number - 10, shift);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(number - 11, shift);
    case 23: case 24: return FunctionKey(number - 12, shift);
    default: return std::nullopt;
  }
}

// "1;5" -> {1, 5}; empty fields count as 1.
std::vector<int> ParseParameters(const std::string& text) {
  std::vector<int> numbers{0};
  for (char ch : text) {
    if (ch == ';') {
      numbers.push_back(0);
    } else if (ch >= '0' && ch <= '9' && numbers.back() < 1000) {
      numbers.back() = numbers.back() * 10 + (ch - '0');
    }
  }
  for (int& n : numbers)
    if (n == 0) n = 1;
  return numbers;
}

bool IsParameterByte(int b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(int b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(int b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

TerminalKeyDecoder::TerminalKeyDecoder(ByteSource* source, std::uint8_t erase_byte, bool utf8,
                                       int code_page)
    : source_(source), erase_byte_(erase_byte), utf8_(utf8), code_page_(code_page) {}

int TerminalKeyDecoder::Pull(int wait_ms) {
  if (!pushed_back_.empty()) {
    int b = pushed_back_.front();
    pushed_back_.pop_front();
    return b;
  }
  return source_->NextByte(wait_ms);
}

std::optional<DecodedKey> TerminalKeyDecoder::Next() {
  for (;;) {
    int b = Pull(ByteSource::kWaitForever);
    if (b == ByteSource::kEndOfInput) return std::nullopt;
    if (b == ByteSource::kResumed) return DecodedKey{ScanKey(keys::kScanResumed), 0};
    if (b < 0) continue;
    if (auto key = DecodeByte(b)) return key;
  }
}

std::optional<DecodedKey> TerminalKeyDecoder::DecodeByte(int b) {
  if (b == kEsc) return DecodeEscape();
  if (b == erase_byte_) return DecodedKey{CharKey(keys::kBackspace), 0};
  // The other of the two erase bytes is what terminals send for
  // Ctrl+Backspace; the BIOS gives that as 127 with Ctrl held.
  if (b == 8 || b == 127) return DecodedKey{CharKey(keys::kCtrlBackspace), kShiftCtrl};
  if (b == 0) return DecodedKey{ScanKey(3), kShiftCtrl};  // Ctrl+2, as the BIOS gives it
  // A line feed is Enter: it is what a line typed ahead, before the field
  // took the keyboard, arrives as (the terminal turned its CR into LF).
  if (b == '\n') return DecodedKey{CharKey(keys::kEnter), 0};
  if (b >= 0x80 && utf8_) return DecodeUtf8(b);
  return DecodedKey{CharKey(static_cast<std::uint8_t>(b)), 0};
}

std::optional<DecodedKey> TerminalKeyDecoder::DecodeEscape() {
  int next = Pull(kSequenceWaitMs);
  if (next < 0) {
    if (next == ByteSource::kEndOfInput) PushBack(next);
    return DecodedKey{CharKey(keys::kEscape), 0};
  }
  if (next == '[') return DecodeCsi(0);
  if (next == 'O') return DecodeSs3(0);
  if (next == kEsc) {
    // Some terminals send Alt with a cursor or function key as an Escape
    // before the key's own sequence.
    int third = Pull(kSequenceWaitMs);
    if (third == '[') return DecodeCsi(kShiftAlt);
    if (third == 'O') return DecodeSs3(kShiftAlt);
    if (third != ByteSource::kTimedOut) PushBack(third);
    PushBack(kEsc);
    return DecodedKey{CharKey(keys::kEscape), 0};
  }
  // Escape followed at once by another key is that key with Alt.
  return DecodedKey{ScanKey(keys::kScanOther), kShiftAlt};
}

std::optional<DecodedKey> TerminalKeyDecoder::DecodeCsi(std::uint8_t alt) {
  int b = Pull(kSequenceWaitMs);
  if (b == '[') {  // the Linux console's F1 to F5: ESC [ [ A .. E
    int f = Pull(kSequenceWaitMs);
    if (f >= 'A' && f <= 'E') return FunctionKey(f - 'A' + 1, alt);
    return std::nullopt;
  }
  std::string parameters;
  bool private_form = b == '<' || b == '=' || b == '>' || b == '?';
  while (b >= 0 && IsParameterByte(b)) {
    if (parameters.size() < 32) parameters.push_back(static_cast<char>(b));
    b = Pull(kSequenceWaitMs);
  }
  while (b >= 0 && IsIntermediateByte(b)) b = Pull(kSequenceWaitMs);
  if (b < 0 || !IsFinalByte(b) || private_form) {
    if (b == ByteSource::kEndOfInput) PushBack(b);
    return std::nullopt;
  }
  std::vector<int> numbers = ParseParameters(parameters);
  std::uint8_t shift = static_cast<std::uint8_t>(ShiftBits(numbers.size() > 1 ? numbers[1] : 1) | alt);
  if (b == '~') return TildeKey(numbers[0], shift);
  return LetterKey(b, shift);
}

std::optional<DecodedKey> TerminalKeyDecoder::DecodeSs3(std::uint8_t alt) {
  int b = Pull(kSequenceWaitMs);
  if (b < 0) {
    if (b == ByteSource::kEndOfInput) PushBack(b);
    return DecodedKey{ScanKey(keys::kScanOther), kShiftAlt};  // it was Alt+O
  }
  int modifier = 1;
  if (b >= '1' && b <= '9') {  // older forms put the modifier here: ESC O 5 P
    modifier = b - '0';
    b = Pull(kSequenceWaitMs);
    if (b < 0) return std::nullopt;
  }
  return LetterKey(b, static_cast<std::uint8_t>(ShiftBits(modifier) | alt));
}

std::optional<DecodedKey> TerminalKeyDecoder::DecodeUtf8(int lead) {
  std::string sequence(1, static_cast<char>(lead));
  int length = Utf8SequenceLength(static_cast<unsigned char>(lead));
  for (int k = 1; k < length; ++k) {
    int b = Pull(kSequenceWaitMs);
    if (b < 0 || (b & 0xC0) != 0x80) {
      if (b >= 0 || b == ByteSource::kEndOfInput) PushBack(b);
      break;
    }
    sequence.push_back(static_cast<char>(b));
  }
  std::string dos = Utf8ToDos(sequence, code_page_);
  return DecodedKey{CharKey(static_cast<std::uint8_t>(dos.empty() ? '?' : dos[0])), 0};
}

}  // namespace po
