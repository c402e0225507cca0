#pragma once
// The fixed 20-byte entries of a message record (little-endian, offsets
// from the field's type byte):
//
//   0  type 6 (content stream) or 19 (attached message); 1  length 18
//   2  item index, 0-based      4  item type       6  stream number
//   8  class word              10  sub-stream number (attached: flag word)
//  12  data length (32-bit)    16  data position from the record's start,
//                                  0 while the data lies in a scratch file
//
// The entry is read and written in place in the record's buffer.

#include <cstdint>

namespace po {

inline constexpr std::uint32_t kEntryFieldSize = 20;
inline constexpr std::uint32_t kEntryDataLength = 18;

namespace entry_at {
inline constexpr std::uint32_t kItemIndex = 2;
inline constexpr std::uint32_t kItemType = 4;
inline constexpr std::uint32_t kStreamNumber = 6;
inline constexpr std::uint32_t kClassWord = 8;
inline constexpr std::uint32_t kSubStream = 10;
inline constexpr std::uint32_t kLength = 12;
inline constexpr std::uint32_t kPosition = 16;
}  // namespace entry_at

// A view of one entry in a record buffer. `field` points at the type byte.
class StreamEntry {
 public:
  explicit StreamEntry(std::uint8_t* field) : field_(field) {}

  std::uint16_t item_index() const { return Word(entry_at::kItemIndex); }
  std::uint16_t item_type() const { return Word(entry_at::kItemType); }
  std::uint16_t stream_number() const { return Word(entry_at::kStreamNumber); }
  std::uint16_t class_word() const { return Word(entry_at::kClassWord); }
  std::uint16_t sub_stream() const { return Word(entry_at::kSubStream); }
  std::uint32_t length() const { return Long(entry_at::kLength); }
  std::uint32_t position() const { return Long(entry_at::kPosition); }

  void set_item_index(std::uint16_t v) { SetWord(entry_at::kItemIndex, v); }
  void set_item_type(std::uint16_t v) { SetWord(entry_at::kItemType, v); }
  void set_stream_number(std::uint16_t v) { SetWord(entry_at::kStreamNumber, v); }
  void set_class_word(std::uint16_t v) { SetWord(entry_at::kClassWord, v); }
  void set_sub_stream(std::uint16_t v) { SetWord(entry_at::kSubStream, v); }
  void set_length(std::uint32_t v) { SetLong(entry_at::kLength, v); }
  void set_position(std::uint32_t v) { SetLong(entry_at::kPosition, v); }

 private:
  std::uint16_t Word(std::uint32_t at) const;
  std::uint32_t Long(std::uint32_t at) const;
  void SetWord(std::uint32_t at, std::uint16_t v);
  void SetLong(std::uint32_t at, std::uint32_t v);

  std::uint8_t* field_;
};

}  // namespace po
