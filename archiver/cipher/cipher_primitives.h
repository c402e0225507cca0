#pragma once
// The archiver's own cipher primitives over the shared program constants:
// the page check, the 64-bit block cipher, the keystream generator, the key
// derivation and the 17-column transposition. Every byte they produce must
// equal what the mail engine produces from the same constants, or the two
// programs could not share a post office.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/cipher_constants.h"

namespace po::archiver {

inline constexpr std::size_t kBlockBytes = cipher::kPieceSize;  // 512
// The page check sits in the last two bytes of a page.
inline constexpr std::size_t kCheckOffset = 510;
inline constexpr std::uint16_t kCheckResidue = 0x1D0F;

// CRC-16/CCITT (polynomial 0x1021, initial 0xFFFF, MSB first, no final XOR).
std::uint16_t Crc16(const std::uint8_t* data, std::size_t n);
// Stores the complement of the CRC of bytes 0-509 in 510-511, high byte first.
void SealBlock(std::uint8_t* block);
// True when the CRC over the whole 512 bytes gives the residue.
bool VerifyBlock(const std::uint8_t* block);

using KeyArea = std::array<std::uint8_t, cipher::kWorkingKeySize>;

// The block cipher on whole 8-byte blocks of buf[0, n); a tail shorter than
// a block is left as it is (it gets only the keystream).
void EncryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys);
void DecryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys);

// The additive lagged-Fibonacci keystream with its shuffle table, seeded
// per 512-byte piece from the piece's file position.
class KeystreamGenerator {
 public:
  void Seed(std::uint32_t position, const KeyArea& key);
  void Xor(std::uint8_t* buf, std::size_t n);

 private:
  std::uint8_t Step();
  std::uint8_t Next();

  std::array<std::uint8_t, cipher::kKeystreamState> state_{};
  std::array<std::uint8_t, 256> shuffle_{};
  std::size_t first_ = 1;   // 1-based indices into the state
  std::size_t second_ = 1;
  std::uint8_t last_ = 0;
};

// Adds (buf[j] + 1) to buf[i] for `steps` steps, both indices moving down
// by one and wrapping from 1 to `length` (1-based; i starts at length).
void MixKeyBuffer(std::uint8_t* buf, std::size_t length, std::size_t second_index, int steps);

// The 17-column transposition of pieces of at most 512 bytes counted from
// the start of the buffer, and its inverse. Source and target may be the
// same buffer.
void ScrambleBlock(const std::uint8_t* source, std::uint8_t* target, std::size_t n);
void UnscrambleBlock(const std::uint8_t* source, std::uint8_t* target, std::size_t n);

}  // namespace po::archiver
