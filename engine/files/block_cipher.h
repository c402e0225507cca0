#pragma once
// The 64-bit block cipher of enciphered database files (cipher kind 2): an
// eight-round Feistel network with the round structure of FEAL-8, keyed by
// sixteen 16-bit subkeys taken as they stand from the first 32 bytes of a
// working key area (subkey k is bytes 2k and 2k+1, the first byte high).
// Subkeys 0-7 key the rounds, 8-11 whiten the input, 12-15 the output.

#include <cstddef>
#include <cstdint>

namespace po {

inline constexpr std::size_t kCipherBlockSize = 8;

// Enciphers the whole 8-byte blocks of buf[0, n) in place. A tail of fewer
// than 8 bytes is left as it is: the engine writes block-enciphered files in
// multiples of 512 bytes, and a tail is never read or written past n.
void EncryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys);
// The exact inverse of EncryptBlocks.
void DecryptBlocks(std::uint8_t* buf, std::size_t n, const std::uint8_t* subkeys);

}  // namespace po
