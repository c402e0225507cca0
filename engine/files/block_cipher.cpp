/*
 * Enciphers and deciphers 8-byte blocks in place, each block independently of its neighbours. A
 * block is split into two big-endian halves, whitened, mixed through the rounds and whitened
 * again; decryption runs the same steps backwards with the same subkeys. The two block functions
 * mirror each other line by line, so a change in one needs its counterpart in the other.
 */
#include "engine/files/block_cipher.h"

namespace po {
namespace {

constexpr int kRounds = 8;
constexpr std::size_t kInputWhitening = 16;   // subkeys 8-11
constexpr std::size_t kOutputWhitening = 24;  // subkeys 12-15

std::uint32_t LoadBe32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void StoreBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The byte function: Rot2((a + b + d) mod 256).
std::uint8_t S(std::uint8_t a, std::uint8_t b, int d) {
  // With a = 0xC0, b = 0 and d = 1 the sum is 0xC1; rotated left by two bits it gives 0x07.
  const unsigned sum = (a + b + d) & 0xFF;
  return static_cast<std::uint8_t>(((sum << 2) | (sum >> 6)) & 0xFF);
}

// The round function of a 32-bit half and one subkey (k0 high, k1 low).
std::uint32_t RoundFunction(std::uint32_t half, const std::uint8_t* subkey) {
  const std::uint8_t a0 = static_cast<std::uint8_t>(half >> 24);
  const std::uint8_t a1 = static_cast<std::uint8_t>(half >> 16);
  const std::uint8_t a2 = static_cast<std::uint8_t>(half >> 8);
  const std::uint8_t a3 = static_cast<std::uint8_t>(half);
  std::uint8_t f1 = static_cast<std::uint8_t>(a1 ^ subkey[0] ^ a0);
  std::uint8_t f2 = static_cast<std::uint8_t>(a2 ^ subkey[1] ^ a3);
  // The order matters: f2 is computed from the new f1, and f0 and f3 then use the finished middle
  // bytes.
  f1 = S(f1, f2, 1);
  f2 = S(f2, f1, 0);
  const std::uint8_t f0 = S(a0, f1, 0);
  const std::uint8_t f3 = S(a3, f2, 1);
  return (static_cast<std::uint32_t>(f0) << 24) | (static_cast<std::uint32_t>(f1) << 16) |
         (static_cast<std::uint32_t>(f2) << 8) | f3;
}

void EncryptBlock(std::uint8_t* block, const std::uint8_t* keys) {
  std::uint32_t left = LoadBe32(block) ^ LoadBe32(keys + kInputWhitening);
  std::uint32_t right = LoadBe32(block + 4) ^ LoadBe32(keys + kInputWhitening + 4);
  right ^= left;
  for (int r = 0; r < kRounds; ++r) {
    // Round r takes key bytes 2r and 2r + 1, so round 7 ends at byte 15, just below the input
    // whitening.
    const std::uint32_t next_right = left ^ RoundFunction(right, keys + 2 * r);
    left = right;
    right = next_right;
  }
  left ^= right;
  // The right half is stored first, which leaves out the swap of the last round; DecryptBlock
  // therefore loads the right half first.
  StoreBe32(block, right ^ LoadBe32(keys + kOutputWhitening));
  StoreBe32(block + 4, left ^ LoadBe32(keys + kOutputWhitening + 4));
}

void DecryptBlock(std::uint8_t* block, const std::uint8_t* keys) {
  std::uint32_t right = LoadBe32(block) ^ LoadBe32(keys + kOutputWhitening);
  std::uint32_t left = LoadBe32(block + 4) ^ LoadBe32(keys + kOutputWhitening + 4);
  left ^= right;
  for (int r = kRounds - 1; r >= 0; --r) {
    // After a round, left holds the former right half, so the round function yields the same value
    // again and the XOR cancels it.
    const std::uint32_t previous_left = right ^ RoundFunction(left, keys + 2 * r);
    right = left;
    left = previous_left;
  }
  right ^= left;
  StoreBe32(block, left ^ LoadBe32(keys + kInputWhitening));
  StoreBe32(block + 4, right ^ LoadBe32(keys + kInputWhitening + 4));
}

}  // namespace

void EncryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys) {
  // For n = 20 the blocks at 0 and 8 are processed and bytes 16 to 19 stay untouched.
  for (std::size_t at = 0; at + kCipherBlockSize <= n; at += kCipherBlockSize) {
    EncryptBlock(buf + at, subkeys);
  }
}

void DecryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys) {
  for (std::size_t at = 0; at + kCipherBlockSize <= n; at += kCipherBlockSize) {
    DecryptBlock(buf + at, subkeys);
  }
}

}  // namespace po
