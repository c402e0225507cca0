/*
 * Turns terminal byte sequences into BIOS-style keys and compares them with expected lists. A
 * string plays the terminal, including moments of silence, since only timing tells a lone Escape
 * from the start of a sequence. The decoder pulls bytes from that source until it ends, and the
 * keys are gathered in order.
 */
#include "platform/terminal_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace po {
namespace {

// Bytes from a string; kPause stands for a moment in which nothing comes.
constexpr char kPause = '\xFF';

// The pause marker is 0xFF, a byte that never occurs in UTF-8, so it cannot clash with typed text.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int NextByte(int wait_ms) override {
    while (at_ < bytes_.size()) {
      char b = bytes_[at_++];
      // The cast keeps bytes from 0x80 up positive; as a signed char, 0xC3 would come out
      // negative.
      if (b != kPause) return static_cast<unsigned char>(b);
      // A pause is used up either way: a read with a time limit reports the timeout, while one
      // that waits forever goes on to the next byte.
      if (wait_ms != kWaitForever) return kTimedOut;
    }
    return kEndOfInput;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The defaults are a terminal that erases with 127 under a UTF-8 locale; the code page is fixed at
// 437.
std::vector<DecodedKey> Decode(const std::string& bytes, std::uint8_t erase = 127, bool utf8 = true) {
  StringSource source(bytes);
  TerminalKeyDecoder decoder(&source, erase, utf8, 437);
  std::vector<DecodedKey> keys;
  while (auto key = decoder.Next()) keys.push_back(*key);
  return keys;
}

DecodedKey Char(std::uint8_t code, std::uint8_t shift = 0) { return {CharKey(code), shift}; }
DecodedKey Scan(std::uint8_t scan, std::uint8_t shift = 0) { return {ScanKey(scan), shift}; }

constexpr std::uint8_t kShift = 0x02;
constexpr std::uint8_t kAlt = 0x08;

// In "\x1b[1;5D" the second number less one holds the modifier bits, 1 Shift, 2 Alt and 4 Ctrl, so
// 5 means Ctrl. ESC directly before another key means Alt, but ESC and then a pause is Escape
// itself. An overlong UTF-8 form gives a single '?' for its three bytes.
TEST(TerminalKeyDecoder, SequencesBecomeBiosKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<DecodedKey> keys;
  } cases[] = {
      {"plain characters", "a\r\t", {Char('a'), Char(13), Char(9)}},
      {"a line typed ahead ends with Enter", "ab\n", {Char('a'), Char('b'), Char(13)}},
      {"erase byte and its partner", "\x7f\x08", {Char(8), Char(127, kShiftCtrl)}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD",
       {Scan(72), Scan(80), Scan(77), Scan(75), Scan(72), Scan(75)}},
      {"home and end in their forms", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF",
       {Scan(71), Scan(79), Scan(71), Scan(79), Scan(71), Scan(79), Scan(71), Scan(79)}},
      {"insert, delete, pages", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Scan(82), Scan(83), Scan(73), Scan(81)}},
      {"function keys", "\x1bOP\x1bOR\x1b[13~\x1b[[C\x1b[21~\x1b[24~",
       {Scan(59), Scan(61), Scan(61), Scan(61), Scan(68), Scan(0x86)}},
      {"shift tab", "\x1b[Z", {Scan(15, kShift)}},
      {"alt f4, two forms", "\x1b[1;3S\x1b\x1bOS", {Scan(0x6B, kAlt), Scan(0x6B, kAlt)}},
      {"ctrl left, shift up", "\x1b[1;5D\x1b[1;2A", {Scan(0x73, kShiftCtrl), Scan(72, kShift)}},
      {"a lone escape", std::string("\x1b") + kPause + "x", {Char(27), Char('x')}},
      {"escape at the end of input", "q\x1b", {Char('q'), Char(27)}},
      {"two escapes", std::string("\x1b\x1b") + kPause, {Char(27), Char(27)}},
      {"alt with a letter", "\x1bx", {Scan(keys::kScanOther, kAlt)}},
      {"unknown sequences are skipped", "\x1b[200~a\x1b[?1;2c\x1b[99~b", {Char('a'), Char('b')}},
      {"utf-8 becomes code page bytes", "\xC3\xBC\xE2\x82\xAC", {Char(0x81), Char('?')}},
      {"an overlong form is no character", "\xE0\x80\xAF", {Char('?')}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
}

TEST(TerminalKeyDecoder, EraseByteAndLocaleDecide) {
  // With 8 as the erase byte the two codes swap roles: 8 is now Backspace and 127 its Ctrl form.
  EXPECT_EQ(Decode("\x08\x7f", 8), (std::vector<DecodedKey>{Char(8), Char(127, kShiftCtrl)}));
  EXPECT_EQ(Decode("\xC3\xBC", 127, false), (std::vector<DecodedKey>{Char(0xC3), Char(0xBC)}));
}

}  // namespace
}  // namespace po
