#pragma once
// Item (kind 0x20): the items of a message (a text, an image, a file, a
// fax or a form, each with a title), as the list of the record's title
// fields (type 7). Item k owns the content-stream entries whose item index
// is k - 1; the record header's item count is the list's count.

#include <cstdint>

#include "messages/record/head_iter.h"

namespace po {

inline constexpr std::uint32_t kItemSelector = 0x10000080;
inline constexpr std::uint32_t kMaxItems = 20;
inline constexpr std::size_t kMaxItemTitle = 60;

namespace item_type {
inline constexpr std::uint16_t kText = 1;
inline constexpr std::uint16_t kImage = 2;
inline constexpr std::uint16_t kFile = 3;
inline constexpr std::uint16_t kFax = 4;
inline constexpr std::uint16_t kForm = 5;
}  // namespace item_type

inline constexpr AttributeCode kAttrItemType = 0x20000007;
inline constexpr AttributeCode kAttrItemSize = 0x40000011;

class Item : public HeadIter {
 public:
  Item(EngineObject* parent, std::uint32_t selector);
  explicit Item(Session* session);

  std::int32_t Reserved(std::uint32_t) override { return 0; }
  // The header's item count; 0 without a record or when a stored one
  // cannot be loaded (header or fields).
  std::uint32_t Count() override;
  std::uint32_t MaxCount() override { return kMaxItems; }
  // A new last item titled `name` (at most 60 characters kept); with a
  // source item list, a copy of its current item and its streams. 0, -1,
  // or -2 when the message holds 20 items or the title does not fit.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  // Deletes the current item with its streams; later items' streams are
  // renumbered. 0 or -1.
  std::int16_t Delete() override;
  // The item's type (0x20000007) and size (0x40000011), the record-level
  // attributes, then the title field's.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  // Titles (0x10000003, 0x10000020, 0x10000080): 0, -1, or -2 when it
  // does not fit (nothing changed).
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;

 private:
  // The offset of the k-th title field, 0 for none.
  std::uint32_t TitleField(std::uint32_t k);
  std::int16_t SetTitle(const char* text);
  std::int16_t CopyStreamsOf(EngineObject& source);
  // The first stream entry of the current item, 0 for none; `size` gets
  // the sum of its streams' lengths.
  std::uint32_t FirstStreamOfCurrent(std::uint32_t* size);
};

}  // namespace po
