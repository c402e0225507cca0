#pragma once
// Turns the bytes a terminal sends into the BIOS key codes the programs
// expect: escape sequences of cursor and function keys (xterm, VT and Linux
// console forms, with their Shift, Alt and Ctrl variants), the erase byte as
// Backspace, the other of 8 and 127 as Ctrl+Backspace, a line feed as Enter,
// and UTF-8 characters as code page bytes.

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/console.h"

namespace po {

// Where the decoder takes its bytes from.
class ByteSource {
 public:
  static constexpr int kTimedOut = -1;
  static constexpr int kEndOfInput = -2;
  // Only while waiting without a limit: the program was stopped and
  // continued (keys::kScanResumed).
  static constexpr int kResumed = -3;
  static constexpr int kWaitForever = -1;

  virtual ~ByteSource() = default;
  // The next byte (0 to 255); kTimedOut when none came within `wait_ms`
  // milliseconds (kWaitForever: no limit); kEndOfInput when the input ended.
  virtual int NextByte(int wait_ms) = 0;
};

struct DecodedKey {
  Key key;
  std::uint8_t shift = 0;  // BIOS shift state bits: 0x02 Shift, 0x04 Ctrl, 0x08 Alt

  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

class TerminalKeyDecoder {
 public:
  // How long a lone Escape waits for the rest of a sequence.
  static constexpr int kSequenceWaitMs = 100;

  // `erase_byte` is the terminal's erase character (8 or 127). With `utf8`
  // set, bytes above 127 are read as UTF-8 and mapped to `code_page`.
  TerminalKeyDecoder(ByteSource* source, std::uint8_t erase_byte, bool utf8, int code_page);

  // The next key; nullopt when the input ended. Sequences that stand for no
  // key are skipped.
  std::optional<DecodedKey> Next();
  // True when bytes the decoder took back are waiting for the next key.
  bool HasBuffered() const { return !pushed_back_.empty(); }

 private:
  int Pull(int wait_ms);
  void PushBack(int byte) { pushed_back_.push_front(byte); }
  std::optional<DecodedKey> DecodeByte(int byte);
  std::optional<DecodedKey> DecodeEscape();
  std::optional<DecodedKey> DecodeCsi(std::uint8_t alt);
  std::optional<DecodedKey> DecodeSs3(std::uint8_t alt);
  std::optional<DecodedKey> DecodeUtf8(int lead);

  ByteSource* source_;
  std::uint8_t erase_byte_;
  bool utf8_;
  int code_page_;
  std::deque<int> pushed_back_;
};

}  // namespace po
