#pragma once
// TextItem: the raw item stream, the filter that touches an item's content
// streams. It selects the stream of a content code (2 and 8 the body,
// sub-stream 0; any other code the sub-stream of that number), moves its
// bytes through the column transposition (plainly for code -1) and passes
// them on to an inner filter when there is one.

#include <cstdint>
#include <memory>

#include "messages/streams/filter.h"

namespace po {

class Seg;

class TextItem : public Filter {
 public:
  // Over the current item of the item list `items`.
  explicit TextItem(EngineObject* items);
  ~TextItem() override;

  // The code's stream positioned at 0: 0, -16 when it is missing, or the
  // inner filter's Open.
  std::int32_t Open(std::int32_t value, std::int32_t code) override;
  // Lets go of the stream: 0, or -1 when the inner filter's Close fails.
  std::int32_t Close(std::int32_t value) override;
  // Prepares the code's stream for writing (emptied, or made): 0, -1, the
  // list's refusal, -17 for an unknown code, or the inner filter's Select.
  std::int32_t Select(std::int32_t code) override;
  // Bytes moved from or to the current stream at its position; mode -1
  // moves them plainly, a mode carrying the moved bit is passed on
  // untouched, any other through the transposition.
  std::int32_t Read(std::int32_t mode, std::uint32_t n, void* buffer) override;
  std::int32_t Write(std::int32_t mode, std::uint32_t n, const void* buffer) override;

  // The code's entry, made current, or null.
  std::uint8_t* FindEntry(std::int32_t code);
  // The length of the code's stream, 0 when it is missing.
  std::uint32_t StreamSize(std::int32_t code);
  Seg& streams() { return *streams_; }

 private:
  std::unique_ptr<Seg> streams_;
};

}  // namespace po
