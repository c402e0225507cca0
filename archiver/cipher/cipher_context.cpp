/*
 * Turns a 66-byte key record into a working key area and uses that area to encipher or decipher
 * buffers. Both directions share one loop that reseeds the keystream for each piece from its file
 * position, so pieces can be handled in any order as long as they begin where they began when
 * written.
 */
#include "archiver/cipher/cipher_context.h"

#include <algorithm>

namespace po::archiver {

KeyRecordBytes CipherContext::AsKeyRecord() const {
  KeyRecordBytes record{};
  record[0] = kind;
  record[1] = key_length;
  // Takes the first 64 bytes of the derived area, not the key it came from, so files keyed below
  // this context depend on the derivation too.
  std::copy_n(area.begin(), cipher::kKeyLength, record.begin() + 2);
  return record;
}

void CipherContext::EncipherForWrite(std::uint8_t* buf, std::size_t n, std::uint32_t position) {
  RunPieces(buf, n, position, true);
}

void CipherContext::DecipherAfterRead(std::uint8_t* buf, std::size_t n, std::uint32_t position) {
  RunPieces(buf, n, position, false);
}

// Each piece of up to 512 bytes from the buffer's start is keyed by the
// running position at which it begins.
void CipherContext::RunPieces(std::uint8_t* buf, std::size_t n, std::uint32_t position, bool writing) {
  if (!Enciphers()) return;
  const bool blocks = kind == kKindBlockAndKeystream;
  running_position = position;
  KeystreamGenerator keystream;
  for (std::size_t at = 0; at < n; at += kBlockBytes) {
    const std::size_t length = std::min(kBlockBytes, n - at);
    std::uint8_t* piece = buf + at;
    keystream.Seed(running_position, area);
    running_position += static_cast<std::uint32_t>(length);
    // Reading undoes the two steps in reverse order. The block cipher covers whole 8-byte groups,
    // so a shorter tail gets the keystream alone.
    if (writing) {
      keystream.Xor(piece, length);
      if (blocks) EncryptBlocks(piece, length, area.data());
    } else {
      if (blocks) DecryptBlocks(piece, length, area.data());
      keystream.Xor(piece, length);
    }
  }
}

CipherContext DeriveKeyArea(const KeyRecordBytes& record) {
  CipherContext out;
  out.kind = record[0];
  out.key_length = record[1];
  std::uint32_t state = std::uint32_t{record[cipher::kSeedRecordByteA]} * record[cipher::kSeedRecordByteB];
  out.area[0] = 0;
  // Starts at 1 because byte 0 stays zero; the mixing below leaves it out as well.
  for (std::size_t i = 1; i < out.area.size(); ++i) {
    state = state * cipher::kDeriveMultiplier + cipher::kDeriveIncrement;
    out.area[i] = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t k = 0; k < cipher::kKeyLength; ++k) {
    out.area[cipher::kKeyXorPlaceA + k] ^= record[2 + k];
    out.area[cipher::kKeyXorPlaceB + k] ^= record[2 + k];
  }
  MixKeyBuffer(out.area.data() + 1, out.area.size() - 1, cipher::kMixSecondIndex, cipher::kMixSteps);
  return out;
}

}  // namespace po::archiver
