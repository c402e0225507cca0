#pragma once
// Small steps on the content-stream list of one item that the item filters
// and the buffered streams share: finding an entry by sub-stream number,
// making (or emptying) the entry of a sub-stream with its words set, and
// putting a stream back to its start.

#include <cstdint>

namespace po {

class Seg;

// Sub-stream numbers and class words of a text item's streams.
inline constexpr std::uint16_t kBodySubStream = 0;
inline constexpr std::uint16_t kAttributeSubStream = 1;
inline constexpr std::uint16_t kRawSubStream = 0xFFFF;  // -1
inline constexpr std::uint16_t kBodyClass = 1;
inline constexpr std::uint16_t kAttributeClass = 23;

// The first entry of the list whose sub-stream number is `sub_stream`,
// made current; null when there is none. With `counted_only`, entries
// whose number is negative (as a signed word) are passed over.
std::uint8_t* FindSubStream(Seg& streams, std::uint16_t sub_stream, bool counted_only = false);
// The list's first entry, made current, or null.
std::uint8_t* FirstEntry(Seg& streams);
// The entry of `sub_stream`, emptied, or a new one, made current with its
// item type and class words set and its data in a new scratch file. 0, or
// the list's refusal (-1, or 1 when no scratch file could be made).
std::int16_t MakeStream(Seg& streams, std::uint16_t sub_stream, std::uint16_t item_type, std::uint16_t class_word);
// A text item's attribute stream, made empty when it is missing (an
// existing one is kept); the current entry is then undefined. 0, the
// list's refusal, or -1 when it cannot be found afterwards.
std::int16_t EnsureAttributeStream(Seg& streams);
// Positions the current entry's stream at 0 (also when it is empty).
void RewindStream(Seg& streams);

}  // namespace po
