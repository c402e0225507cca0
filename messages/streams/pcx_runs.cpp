/*
 * Converts between bitmap bytes and run-length units, pulling its input one byte at a time from
 * the inner filter. One filter passes coded units on or expands them; the other builds units from
 * plain bytes. Neither keeps state between calls, so each call starts on a fresh unit and the
 * position lives in the inner filter alone.
 */
#include "messages/streams/pcx_runs.h"

#include <cstring>

namespace po {
namespace {

constexpr std::uint8_t kCountMark = 0xC0;
constexpr std::uint32_t kLongestRun = 63;

}  // namespace

bool PCXTrans::Next(std::uint8_t* byte) { return inner() != nullptr && inner()->Read(6, 1, byte) != 0; }

std::int32_t PCXTrans::CopyUnits(std::uint32_t n, std::uint8_t* out) {
  // A unit is at most two bytes and, unless its count is 0, covers at
  // least one bitmap byte: a line that needs more than 2 x n coded bytes is
  // damaged and ends the data rather than overrun the caller's line.
  const std::uint32_t limit = 2 * n;
  std::uint32_t covered = 0;
  std::uint32_t copied = 0;
  while (covered < n) {
    std::uint8_t b = 0;
    if (!Next(&b)) break;
    if (b < kCountMark) {
      // With n = 3, the input C2 FF 00 covers 2 + 1 bytes and returns 3. Only units of count 0 can
      // push the copy past the limit, as they add bytes but cover nothing.
      if (copied + 1 > limit) return 0;
      out[copied++] = b;
      ++covered;
      continue;
    }
    std::uint8_t value = 0;
    // A count byte whose value byte is missing is not copied, so the output holds whole units
    // only.
    if (!Next(&value)) break;
    if (copied + 2 > limit) return 0;
    out[copied++] = b;
    out[copied++] = value;
    covered += b & 0x3Fu;
  }
  return static_cast<std::int32_t>(copied);
}

std::int32_t PCXTrans::Expand(std::uint32_t n, std::uint8_t* out) {
  std::uint32_t made = 0;
  while (made < n) {
    std::uint8_t b = 0;
    if (!Next(&b)) break;
    if (b < kCountMark) {
      out[made++] = b;
      continue;
    }
    std::uint8_t value = 0;
    if (!Next(&value)) break;
    const std::uint32_t count = b & 0x3Fu;
    // At most n - 1 bytes exist here and a run adds at most 63, which gives the n + 62 bound on
    // the buffer.
    std::memset(out + made, value, count);
    made += count;
  }
  return static_cast<std::int32_t>(made);
}

std::int32_t PCXTrans::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  if (buffer == nullptr) return 0;
  if (mode == 1) return CopyUnits(n, static_cast<std::uint8_t*>(buffer));
  if (mode == 10) return Expand(n, static_cast<std::uint8_t*>(buffer));
  return 0;
}

bool PCXEncode::Next(std::uint8_t* byte) { return inner() != nullptr && inner()->Read(2, 1, byte) != 0; }

std::int32_t PCXEncode::EncodeLine(std::uint32_t n, std::uint8_t* out) {
  if (n == 0) return 0;
  std::uint8_t current = 0;
  if (!Next(&current)) return 0;
  std::uint32_t taken = 1;
  std::uint32_t coded = 0;
  for (;;) {
    std::uint32_t run = 1;
    bool have_next = false;
    std::uint8_t next = 0;
    // Stopping at n keeps a run from crossing into the next line. FF FF 00 with n = 3 becomes C2
    // FF 00.
    while (run < kLongestRun && taken < n) {
      if (!Next(&next)) return static_cast<std::int32_t>(coded);
      ++taken;
      if (next != current) {
        have_next = true;
        break;
      }
      ++run;
    }
    // A single byte of 0xC0 or more still needs a count of 1, or a reader would take it for a
    // count itself.
    if (run > 1 || current >= kCountMark) out[coded++] = static_cast<std::uint8_t>(kCountMark + run);
    out[coded++] = current;
    // No next byte is in hand when the run reached 63 or the line is used up. Sixty-four 00 bytes
    // thus give FF 00, then a lone 00.
    if (!have_next) {
      if (taken >= n) return static_cast<std::int32_t>(coded);
      if (!Next(&next)) return static_cast<std::int32_t>(coded);
      ++taken;
    }
    current = next;
  }
}

std::int32_t PCXEncode::Read(std::int32_t mode, std::uint32_t n, void* buffer) {
  if (mode != 1 || buffer == nullptr) return 0;
  return EncodeLine(n, static_cast<std::uint8_t*>(buffer));
}

}  // namespace po
