/*
 * Supplies the byte-level operations under the file ciphers: a 16-bit page check, an 8-byte block
 * cipher of eight rounds, a keystream generator, a key mixing pass and a column transposition. The
 * block cipher and the transposition come in pairs that undo each other, while the keystream is
 * XORed and so undoes itself when seeded alike. The keystream keeps its state between bytes, so it
 * must be seeded first and its bytes used in order. The other operations keep nothing between
 * calls. The stored format depends on the exact order of steps, so a change in one direction alone
 * makes existing data unreadable.
 */
#include "archiver/cipher/cipher_primitives.h"

#include <algorithm>

namespace po::archiver {
namespace {

// ---- page check ----

constexpr std::array<std::uint16_t, 256> BuildCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    // Each entry is the remainder for one byte, worked out bit by bit, so Crc16 can handle a byte
    // with one lookup. Bits shifted above the sixteenth do not affect the test and are dropped by
    // the cast.
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = BuildCrcTable();

// ---- block cipher ----

constexpr int kRounds = 8;
// Subkeys 0-7 feed the rounds, 8-11 whiten the input, 12-15 the output.
constexpr std::size_t kInputKeys = 16;
// Offsets count bytes and subkeys are two bytes wide, so subkey 12 starts at byte 24. One block
// uses 32 key bytes in all.
constexpr std::size_t kOutputKeys = 24;
constexpr std::size_t kCipherBlock = 8;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Rot2((a + b + d) mod 256).
std::uint8_t ByteFunction(std::uint8_t a, std::uint8_t b, unsigned d) {
  // With a = 0x80, b = 0x41 and d = 1 the sum is 0xC2, and turning it left by two bits gives 0x0B.
  const unsigned sum = (a + b + d) & 0xFFu;
  return static_cast<std::uint8_t>(((sum << 2) | (sum >> 6)) & 0xFFu);
}

std::uint32_t Round(std::uint32_t half, const std::uint8_t* key) {
  const auto b0 = static_cast<std::uint8_t>(half >> 24);
  const auto b1 = static_cast<std::uint8_t>(half >> 16);
  const auto b2 = static_cast<std::uint8_t>(half >> 8);
  const auto b3 = static_cast<std::uint8_t>(half);
  std::uint8_t m1 = static_cast<std::uint8_t>(b0 ^ b1 ^ key[0]);
  std::uint8_t m2 = static_cast<std::uint8_t>(b2 ^ b3 ^ key[1]);
  // The order matters: m2 uses the new m1, and the two outer bytes use the finished inner ones.
  m1 = ByteFunction(m1, m2, 1);
  m2 = ByteFunction(m2, m1, 0);
  const std::uint8_t m0 = ByteFunction(b0, m1, 0);
  const std::uint8_t m3 = ByteFunction(b3, m2, 1);
  return (std::uint32_t{m0} << 24) | (std::uint32_t{m1} << 16) | (std::uint32_t{m2} << 8) | m3;
}

void EncryptOne(std::uint8_t* block, const std::uint8_t* keys) {
  std::uint32_t left = BigEndian32(block) ^ BigEndian32(keys + kInputKeys);
  std::uint32_t right = BigEndian32(block + 4) ^ BigEndian32(keys + kInputKeys + 4) ^ left;
  for (int r = 0; r < kRounds; ++r) {
    const std::uint32_t mixed = left ^ Round(right, keys + 2 * r);
    left = right;
    right = mixed;
  }
  // The halves are joined once more and written with right first; DecryptOne reads them back in
  // that order.
  left ^= right;
  PutBigEndian32(block, right ^ BigEndian32(keys + kOutputKeys));
  PutBigEndian32(block + 4, left ^ BigEndian32(keys + kOutputKeys + 4));
}

// Runs EncryptOne backwards: output keys first, then the round keys from the last to the first,
// then the input keys. Round itself never needs inverting, since its result is only XORed in and
// can be computed again.
void DecryptOne(std::uint8_t* block, const std::uint8_t* keys) {
  std::uint32_t right = BigEndian32(block) ^ BigEndian32(keys + kOutputKeys);
  std::uint32_t left = (BigEndian32(block + 4) ^ BigEndian32(keys + kOutputKeys + 4)) ^ right;
  for (int r = kRounds - 1; r >= 0; --r) {
    const std::uint32_t mixed = right ^ Round(left, keys + 2 * r);
    right = left;
    left = mixed;
  }
  right ^= left;
  PutBigEndian32(block, left ^ BigEndian32(keys + kInputKeys));
  PutBigEndian32(block + 4, right ^ BigEndian32(keys + kInputKeys + 4));
}

// ---- keystream ----

std::size_t StepDown(std::size_t index, std::size_t length) { return index == 1 ? length : index - 1; }

// ---- transposition ----

// The column order followed by its end mark: the loop stops at the first
// entry with the top bit set.
constexpr std::uint8_t kEndMark = 0x80;
constexpr std::array<std::uint8_t, cipher::kColumns + 1> BuildColumnTable() {
  std::array<std::uint8_t, cipher::kColumns + 1> table{};
  // Column numbers must stay below 0x80, or the walk would take one for the end mark and stop
  // early.
  for (std::size_t i = 0; i < cipher::kColumns; ++i) table[i] = cipher::kColumnOrder[i];
  table[cipher::kColumns] = kEndMark;
  return table;
}
constexpr auto kColumnTable = BuildColumnTable();

// Calls move(plain position, scrambled position) for each byte of a piece.
template <typename Move>
void ForEachColumnByte(std::size_t n, Move move) {
  // Takes the columns in table order, each from top to bottom. With three columns in the order 2,
  // 0, 1 and 7 bytes, the plain positions come as 2, 5, 0, 3, 6, 1, 4. A short piece just makes
  // some columns shorter, so no padding is needed.
  std::size_t scrambled = 0;
  for (std::size_t c = 0; (kColumnTable[c] & kEndMark) == 0; ++c) {
    for (std::size_t plain = kColumnTable[c]; plain < n; plain += cipher::kColumns) move(plain, scrambled++);
  }
}

}  // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::size_t n) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

void SealBlock(std::uint8_t* block) {
  // Storing the complement, high byte first, lets VerifyBlock run the sum over the block with its
  // check included and compare the result with one constant.
  const auto check = static_cast<std::uint16_t>(~Crc16(block, kCheckOffset));
  block[kCheckOffset] = static_cast<std::uint8_t>(check >> 8);
  block[kCheckOffset + 1] = static_cast<std::uint8_t>(check);
}

bool VerifyBlock(const std::uint8_t* block) { return Crc16(block, kBlockBytes) == kCheckResidue; }

void EncryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys) {
  // Blocks are handled independently, and up to 7 bytes at the end stay as they are: of 20 bytes,
  // the last 4 are unchanged.
  for (std::size_t at = 0; at + kCipherBlock <= n; at += kCipherBlock) EncryptOne(buf + at, subkeys);
}

void DecryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys) {
  for (std::size_t at = 0; at + kCipherBlock <= n; at += kCipherBlock) DecryptOne(buf + at, subkeys);
}

void KeystreamGenerator::Seed(std::uint32_t position, const KeyArea& key) {
  // Positions inside the same 512-byte block give the same seed. The 16-bit number starts again at
  // 0 after 65536 blocks; the upper half of the position, mixed into place below, still tells such
  // blocks apart.
  const auto piece = static_cast<std::uint16_t>(position / kBlockBytes);
  const auto value = static_cast<std::uint16_t>((piece + 1u) * cipher::kKeystreamMultiplier);
  // The key's 45 words XOR the value; the state is those 90 bytes without
  // the first, which covers the area's constant zero byte.
  for (std::size_t s = 0; s < state_.size(); ++s) {
    const std::size_t byte = s + 1;
    const auto mask = static_cast<std::uint8_t>(byte % 2 == 0 ? value & 0xFF : value >> 8);
    state_[s] = static_cast<std::uint8_t>(key[byte] ^ mask);
  }
  const std::uint32_t place = value ^ (position >> 16);
  first_ = 1 + place % state_.size();
  // Adding the size before taking off the lag keeps the unsigned value from going below zero. Both
  // indexes count from 1.
  second_ = 1 + (first_ - 1 + state_.size() - cipher::kKeystreamLag) % state_.size();
  // Warm-up, table and first selector all draw on the same generator, so changing their order or
  // number would change the whole keystream.
  for (int i = 0; i < cipher::kKeystreamWarmUpSteps; ++i) Step();
  for (auto& entry : shuffle_) entry = Step();
  last_ = Step();
}

std::uint8_t KeystreamGenerator::Step() {
  // The reference is taken before the indexes move. Both go down by one and wrap at 1, so the
  // distance between them stays the same.
  std::uint8_t& target = state_[first_ - 1];
  target = static_cast<std::uint8_t>(target + state_[second_ - 1]);
  first_ = StepDown(first_, state_.size());
  second_ = StepDown(second_, state_.size());
  return target;
}

// The previous output picks the shuffle entry given out; a fresh generator
// byte takes its place.
std::uint8_t KeystreamGenerator::Next() {
  // Must be read before the next line refills the entry.
  const std::uint8_t out = shuffle_[last_];
  shuffle_[last_] = Step();
  last_ = out;
  return out;
}

void KeystreamGenerator::Xor(std::uint8_t* buf, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) buf[i] ^= Next();
}

void MixKeyBuffer(std::uint8_t* buf, std::size_t length, std::size_t second_index, int steps) {
  // Arguments out of range leave the buffer untouched.
  if (length == 0 || second_index < 1 || second_index > length) return;
  std::size_t i = length;
  std::size_t j = second_index;
  for (int step = 0; step < steps; ++step) {
    // Later steps use bytes already changed. For 1, 2, 3 with second_index 2 and three steps, the
    // last byte becomes 6, the middle one 4, and the first 1 + 6 + 1 = 8.
    buf[i - 1] = static_cast<std::uint8_t>(buf[i - 1] + buf[j - 1] + 1);
    i = StepDown(i, length);
    j = StepDown(j, length);
  }
}

// Each chunk goes through a work buffer, so source and target may be the
// same buffer.
void ScrambleBlock(const std::uint8_t* source, std::uint8_t* target, std::size_t n) {
  std::array<std::uint8_t, kBlockBytes> work{};
  for (std::size_t start = 0; start < n; start += kBlockBytes) {
    const std::size_t length = std::min(kBlockBytes, n - start);
    std::copy_n(source + start, length, work.begin());
    ForEachColumnByte(length, [&](std::size_t plain, std::size_t scrambled) {
      target[start + scrambled] = work[plain];
    });
  }
}

void UnscrambleBlock(const std::uint8_t* source, std::uint8_t* target, std::size_t n) {
  std::array<std::uint8_t, kBlockBytes> work{};
  for (std::size_t start = 0; start < n; start += kBlockBytes) {
    const std::size_t length = std::min(kBlockBytes, n - start);
    std::copy_n(source + start, length, work.begin());
    ForEachColumnByte(length, [&](std::size_t plain, std::size_t scrambled) {
      // The same walk as in ScrambleBlock with the two positions swapped, so n must be the length
      // that was scrambled: a different last chunk would have other column lengths.
      target[start + plain] = work[scrambled];
    });
  }
}

}  // namespace po::archiver
