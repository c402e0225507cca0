#pragma once
// Taking space from a paged database file. Space is only ever taken at the
// file's end pointer (the long at DBP 0), and never given back. A stored
// area never crosses a page boundary and never ends exactly on one, and
// the end pointer never takes a value in the key page (512 becomes 1024):
// so bytes 510-511 of every page stay free for the page check and page 1
// stays free for the key header. All writes need an update in progress.

#include <cstdint>
#include <optional>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

// The largest area the placement rule can place: a page less its check.
inline constexpr std::uint32_t kLargestArea = 510;

struct AreaPlacement {
  DBP area = 0;           // first byte of the area
  std::uint32_t end = 0;  // the end pointer after it
};

// Where an area of `size` bytes (even) goes when the end pointer is `end`.
// Nullopt when it can never be placed: larger than kLargestArea, or the
// file would pass 2^31 - 1 bytes. Examples: end 1530, size 10 gives area
// 1536 and end 1546; end 500, size 38 gives area 1024 (page 1 is skipped).
std::optional<AreaPlacement> PlaceArea(std::uint32_t end, std::uint32_t size);

// True for an end pointer that a sound file can hold: even, past the
// header, outside the key page.
bool EndPointerIsSound(std::uint32_t end);

// Takes an area of `length` rounded up to even and copies the `length`
// bytes of `source` into it. Returns its DBP.
// Fatal -34 ("database too large") when the area can never be placed (the
// end pointer is left as it was); fatal -27 when the end pointer is damaged.
DBP StoreBytes(std::uint32_t length, const void* source, RecordStore& file);

// Takes a zero-filled area of `size` bytes (an odd size is rounded up to
// keep areas at even DBPs); when `link` is not 0, writes the area's DBP
// into the long at `link`. Returns its DBP. Fails as StoreBytes.
DBP AllocateZeroed(std::uint32_t size, DBP link, RecordStore& file);

}  // namespace po
