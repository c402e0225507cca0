#pragma once
// ItemStream: the item stream opener, what the flat interface hands out as
// an item-stream handle. It turns a content code into the buffered stream
// of its format and refuses a code that does not fit the item's type:
//
//   2, 1, -1 text (1)     4, 0x14 image (2)     8, 0x18, 0x28, 0x48, 0x88
//   file (3)              0x10 fax (4, always in 4,096-byte blocks)
//   0x20, 0x21 form (5)
//
// An item without streams takes any format; writing gives it its type.

#include <cstdint>
#include <memory>

#include "engine/base/attribute_code.h"

namespace po {

class EngineObject;
class ItemBuf;
class Seg;

class ItemStream {
 public:
  // Over the current item of `items`.
  ItemStream(EngineObject* items, std::uint16_t block_size);
  ItemStream(const ItemStream&) = delete;
  ItemStream& operator=(const ItemStream&) = delete;
  ~ItemStream();

  // Flags bit 0 set opens the code's stream for reading, clear makes it
  // for writing. 0; -1 for an unknown code or one that does not fit the
  // item; else the buffered stream's refusal (the opener then holds none).
  std::int16_t Open(std::int32_t code, std::uint16_t flags);
  std::uint32_t Read(void* buffer, std::uint32_t n);
  std::uint32_t Write(const void* buffer, std::uint32_t n);
  std::int32_t Seek(std::uint32_t position, int origin);
  std::uint32_t Tell() const;
  // The buffered stream's Close; it is released in every case. -1 when
  // none is open.
  std::int16_t Close();
  std::int16_t SetAttribute(AttributeCode code, const void* value);
  std::int16_t GetAttribute(AttributeCode code, void* buffer);

  // The item's type, or -1 for an item without streams.
  std::int16_t format() const { return format_; }

 private:
  std::unique_ptr<Seg> streams_;
  std::unique_ptr<ItemBuf> buffer_;
  std::uint16_t block_size_;
  std::int16_t format_ = -1;
};

}  // namespace po
