/*
 * Enciphers and deciphers buffers in place and derives the working key this needs. A context is
 * derived from a key record, or from another context read as one, before it is used on data.
 * RunPieces then serves both directions, seeding the keystream anew for each piece from the
 * piece's position and the working key.
 */
#include "engine/files/file_cipher.h"

#include <algorithm>

#include "engine/files/block_cipher.h"
#include "engine/base/engine_error.h"

namespace po {

FileCipher FileCipher::FromKeyRecord(const KeyRecord& record) {
  FileCipher context;
  context.kind_ = record.kind;
  context.key_length_ = record.key_length;
  std::copy(record.key.begin(), record.key.end(), context.working_key_.begin());
  return context;
}

KeyRecord FileCipher::AsKeyRecord() const {
  KeyRecord record;
  record.kind = kind_;
  record.key_length = key_length_;
  std::copy_n(working_key_.begin(), record.key.size(), record.key.begin());
  return record;
}

void FileCipher::EncipherForWrite(std::uint8_t* buf, std::size_t n, std::uint32_t position) {
  RunPieces(buf, n, position, Direction::kWrite);
}

void FileCipher::DecipherAfterRead(std::uint8_t* buf, std::size_t n, std::uint32_t position) {
  RunPieces(buf, n, position, Direction::kRead);
}

// Pieces are counted from the buffer's start: each is keyed by the running
// position at which it begins.
void FileCipher::RunPieces(std::uint8_t* buf, std::size_t n, std::uint32_t position,
                           Direction direction) {
  if (kind_ != static_cast<std::uint8_t>(CipherKind::kKeystream) &&
      kind_ != static_cast<std::uint8_t>(CipherKind::kBlockAndKeystream)) {
    return;
  }
  const bool blocks = kind_ == static_cast<std::uint8_t>(CipherKind::kBlockAndKeystream);
  running_position_ = position;
  Keystream keystream;
  // The start position of a piece goes into its seed, so a read must begin where the write began
  // or a whole number of pieces after it. Begun inside a piece, it would be seeded with another
  // position.
  for (std::size_t at = 0; at < n; at += cipher::kPieceSize) {
    const std::size_t length = std::min(cipher::kPieceSize, n - at);
    std::uint8_t* piece = buf + at;
    keystream.Seed(running_position_, working_key_);
    running_position_ += static_cast<std::uint32_t>(length);
    // The two steps undo each other in reverse order: a write XORs the keystream and then encrypts
    // the blocks, so a read must decrypt the blocks first.
    if (direction == Direction::kRead) {
      if (blocks) DecryptBlocks(piece, length, working_key_.data());
      keystream.Xor(piece, length);
    } else {
      keystream.Xor(piece, length);
      if (blocks) EncryptBlocks(piece, length, working_key_.data());
    }
  }
}

void DeriveWorkingKey(FileCipher& out, const KeyRecord& in) {
  out.kind_ = in.kind;
  out.key_length_ = in.key_length;
  WorkingKeyArea& area = out.working_key_;
  area[0] = 0;
  // The constants count from the start of the record, whose kind and length bytes are not part of
  // in.key, so 2 is taken off. If either key byte is 0 the product is 0, and the first generator
  // state is simply kDeriveIncrement.
  std::uint32_t state = static_cast<std::uint32_t>(in.key[cipher::kSeedRecordByteA - 2]) *
                        in.key[cipher::kSeedRecordByteB - 2];
  for (std::size_t i = 1; i < area.size(); ++i) {
    state = state * cipher::kDeriveMultiplier + cipher::kDeriveIncrement;
    // The state wraps modulo 2^32, and its bits 16 to 23 become the byte.
    area[i] = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t k = 0; k < in.key.size(); ++k) {
    area[cipher::kKeyXorPlaceA + k] ^= in.key[k];
    area[cipher::kKeyXorPlaceB + k] ^= in.key[k];
  }
  MixKeyBuffer(area.data() + 1, area.size() - 1, cipher::kMixSecondIndex, cipher::kMixSteps);
  out.running_position_ = 0;
}

void DeriveWorkingKey(FileCipher& out, const FileCipher& source) {
  if (&out == &source) ReportError(err::kKeyIntoItself);
  // The record is copied out first because, when both contexts are the same object, the derivation
  // overwrites the key it reads from.
  const KeyRecord record = source.AsKeyRecord();
  DeriveWorkingKey(out, record);
}

}  // namespace po
