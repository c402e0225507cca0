/*
 * Finds, adds and rewinds streams by moving the current position of the shared Seg object. Stream
 * numbers run from 1. Callers work on whatever entry these functions leave current, so a position
 * needed later must be set again afterwards.
 */
#include "messages/streams/stream_entries.h"

#include "engine/base/engine_error.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/record/stream_entry.h"

namespace po {

// A match stays current; a failed search leaves the last stream tried current.
std::uint8_t* FindSubStream(Seg& streams, std::uint16_t sub_stream, bool counted_only) {
  const std::uint32_t count = streams.Count();
  for (std::uint32_t id = 1; id <= count; ++id) {
    streams.SetCurrent(id);
    std::uint8_t* field = streams.CurrentEntryField();
    if (field == nullptr) return nullptr;
    const std::uint16_t number = StreamEntry(field).sub_stream();
    // Numbers with the high bit set, such as -1, are passed over before the comparison, so a
    // counted search never finds them.
    if (counted_only && (number & 0x8000) != 0) continue;
    if (number == sub_stream) return field;
  }
  return nullptr;
}

std::uint8_t* FirstEntry(Seg& streams) {
  if (streams.Count() == 0) return nullptr;
  streams.SetCurrent(1);
  return streams.CurrentEntryField();
}

std::int16_t MakeStream(Seg& streams, std::uint16_t sub_stream, std::uint16_t item_type, std::uint16_t class_word) {
  const std::int16_t added = streams.Add(nullptr, sub_stream, nullptr);
  if (added != err::kOk) return added;
  // Relies on Add leaving the new entry current.
  std::uint8_t* field = streams.CurrentEntryField();
  if (field == nullptr) return err::kFailure;
  StreamEntry entry(field);
  entry.set_item_type(item_type);
  entry.set_class_word(class_word);
  return err::kOk;
}

std::int16_t EnsureAttributeStream(Seg& streams) {
  if (FindSubStream(streams, kAttributeSubStream) != nullptr) return err::kOk;
  const std::int16_t made = MakeStream(streams, kAttributeSubStream, item_type::kText, kAttributeClass);
  if (made != err::kOk) return made;
  StreamEntry(streams.CurrentEntryField()).set_position(0);
  streams.FlushStream();
  // The new stream is looked up again after the flush, so success on either path leaves it
  // current.
  return FindSubStream(streams, kAttributeSubStream) != nullptr ? err::kOk : err::kFailure;
}

void RewindStream(Seg& streams) {
  streams.FlushStream();
  streams.CurrentField();
}

}  // namespace po
