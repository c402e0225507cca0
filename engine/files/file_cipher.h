#pragma once
// The cipher context of an open database file, the key derivation, and the
// piece cipher that enciphers every write and deciphers every read.
//
// Stored form of a context (96 bytes): byte 0 cipher kind, byte 1 key
// length, bytes 2-91 the working key area (a zero byte, then 89 derived
// bytes; its first 32 bytes are the block cipher's subkeys, all 90 the
// keystream's key), bytes 92-95 the running position. A context whose key
// has not been derived yet holds a key record in its first 66 bytes; a
// derived context read as a key record keys the files below it.

#include <cstddef>
#include <cstdint>

#include "engine/files/key_record.h"
#include "engine/files/keystream.h"

namespace po {

class FileCipher {
 public:
  static constexpr std::size_t kSize = 96;

  FileCipher() = default;
  // A context not derived yet: the record in its first 66 bytes.
  static FileCipher FromKeyRecord(const KeyRecord& record);

  std::uint8_t kind() const { return kind_; }
  void set_kind(std::uint8_t kind) { kind_ = kind; }
  bool IsPlain() const { return kind_ == 0; }
  std::uint8_t key_length() const { return key_length_; }
  const WorkingKeyArea& working_key() const { return working_key_; }
  std::uint32_t running_position() const { return running_position_; }

  // The first 66 bytes read as a key record.
  KeyRecord AsKeyRecord() const;

  // Enciphers buf[0, n), which is to be written at file position
  // `position`, in place, piece by piece (kinds 1 and 2; kind 0 leaves it).
  void EncipherForWrite(std::uint8_t* buf, std::size_t n, std::uint32_t position);
  // Deciphers buf[0, n), which was read from file position `position`.
  void DecipherAfterRead(std::uint8_t* buf, std::size_t n, std::uint32_t position);

 private:
  friend void DeriveWorkingKey(FileCipher& out, const KeyRecord& in);
  enum class Direction { kWrite, kRead };
  void RunPieces(std::uint8_t* buf, std::size_t n, std::uint32_t position, Direction direction);

  std::uint8_t kind_ = 0;
  std::uint8_t key_length_ = cipher::kKeyLength;
  WorkingKeyArea working_key_{};
  std::uint32_t running_position_ = 0;
};

// Derives a working key from a key record: the kind and length are copied,
// the area is filled from a generator seeded by two record bytes, the key
// bytes are XORed over it at two overlapping places and it is mixed.
void DeriveWorkingKey(FileCipher& out, const KeyRecord& in);
// The same with another context read as a key record. Deriving a context
// from itself is an internal error: -18 is reported through ReportError and
// the key is derived from a copy of the record taken first.
void DeriveWorkingKey(FileCipher& out, const FileCipher& source);

}  // namespace po
