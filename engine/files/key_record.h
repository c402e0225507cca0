#pragma once
// The 66-byte key record: the form in which keys are stored (in a file's
// key header) and passed (the root key setting, a file's key source).
//   byte 0     cipher kind: 0 none (plain), 1 keystream only,
//              2 block cipher and keystream
//   byte 1     key length: 64
//   bytes 2-65 the key bytes

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/cipher_constants.h"

namespace po {

enum class CipherKind : std::uint8_t { kNone = 0, kKeystream = 1, kBlockAndKeystream = 2 };

struct KeyRecord {
  static constexpr std::size_t kSize = 2 + cipher::kKeyLength;

  std::uint8_t kind = 0;
  std::uint8_t key_length = cipher::kKeyLength;
  std::array<std::uint8_t, cipher::kKeyLength> key{};

  static KeyRecord Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;
  // True for the kinds this engine knows (0, 1 and 2).
  bool HasKnownKind() const { return kind <= static_cast<std::uint8_t>(CipherKind::kBlockAndKeystream); }
  bool operator==(const KeyRecord&) const = default;
};

}  // namespace po
