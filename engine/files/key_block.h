#pragma once
// The key header of a database file: page 1 (file offset 512 to 1023) of
// dirvault and of every mailbox file, stored enciphered and transposed like
// every other unit.
//   bytes 0-507   random filler, except where the key record lies
//   at P          the file's 66-byte key record
//   byte 508      P, the place of the key record (0 to 255)
//   byte 509      random
//   bytes 510-511 the page check

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/files/key_record.h"

namespace po {

class KeyBlock {
 public:
  static constexpr std::size_t kSize = 512;
  static constexpr std::uint32_t kFileOffset = 512;
  static constexpr std::size_t kPlaceByte = 508;
  using Bytes = std::array<std::uint8_t, kSize>;

  // A fresh key header for the record: random filler, a random place, sealed.
  static KeyBlock Make(const KeyRecord& record);
  // The block as read (deciphered and unscrambled).
  static KeyBlock FromBytes(const Bytes& bytes) { return KeyBlock(bytes); }

  const Bytes& bytes() const { return bytes_; }
  // The key record, or nullopt when the block fails its page check or holds
  // a cipher kind this engine does not know.
  std::optional<KeyRecord> Record() const;

 private:
  explicit KeyBlock(const Bytes& bytes) : bytes_(bytes) {}
  Bytes bytes_;
};

}  // namespace po
