#include "engine/files/key_block.h"

#include "engine/files/block_crc.h"
#include "engine/base/random_bytes.h"

namespace po {

KeyBlock KeyBlock::Make(const KeyRecord& record) {
  Bytes bytes;
  FillRandomBytes(bytes.data(), bytes.size());
  record.Encode(bytes.data() + bytes[kPlaceByte]);
  SealBlockCrc(bytes.data());
  return KeyBlock(bytes);
}

std::optional<KeyRecord> KeyBlock::Record() const {
  if (!CheckBlockCrc(bytes_.data())) return std::nullopt;
  // The place is one byte, so the record (at most 255 + 66) always lies
  // inside bytes 0-507.
  static_assert(255 + KeyRecord::kSize <= kPlaceByte);
  const KeyRecord record = KeyRecord::Decode(bytes_.data() + bytes_[kPlaceByte]);
  if (!record.HasKnownKind()) return std::nullopt;
  return record;
}

}  // namespace po
