#pragma once
// A file's cipher context (the 96-byte form of the stored format: kind,
// key length, the 90-byte working key area, the running position), the key
// derivation, and the piece cipher that enciphers writes and deciphers
// reads in pieces of 512 bytes keyed by their file position.

#include <array>
#include <cstddef>
#include <cstdint>

#include "archiver/cipher/cipher_primitives.h"

namespace po::archiver {

// A key record: byte 0 kind, byte 1 key length (64), bytes 2-65 the key.
inline constexpr std::size_t kKeyRecordSize = 2 + cipher::kKeyLength;
using KeyRecordBytes = std::array<std::uint8_t, kKeyRecordSize>;

inline constexpr std::uint8_t kKindPlain = 0;
inline constexpr std::uint8_t kKindKeystream = 1;
inline constexpr std::uint8_t kKindBlockAndKeystream = 2;

struct CipherContext {
  std::uint8_t kind = kKindPlain;
  std::uint8_t key_length = cipher::kKeyLength;
  KeyArea area{};
  std::uint32_t running_position = 0;

  // The first 66 bytes read as a key record (how a context keys the files
  // below it).
  KeyRecordBytes AsKeyRecord() const;
  bool Enciphers() const { return kind == kKindKeystream || kind == kKindBlockAndKeystream; }
  // In place, for bytes written (read) at file position `position`.
  void EncipherForWrite(std::uint8_t* buf, std::size_t n, std::uint32_t position);
  void DecipherAfterRead(std::uint8_t* buf, std::size_t n, std::uint32_t position);

 private:
  void RunPieces(std::uint8_t* buf, std::size_t n, std::uint32_t position, bool writing);
};

// Derives the working key from a key record: kind and length copied, the
// area filled from a generator seeded by two record bytes, the key XORed
// over it at two overlapping places, then mixed.
CipherContext DeriveKeyArea(const KeyRecordBytes& record);

}  // namespace po::archiver
