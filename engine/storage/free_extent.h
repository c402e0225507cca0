#pragma once
// The free space of the message database msgvault, listed in dirvault: a
// two-level table of 8-byte FreeExtent entries hanging from the header
// field at 78, entries 1 to the count at header 74. Space is taken from the
// first entry that is large enough, else at the end of msgvault's used
// space (header 38).

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

// msgvault space is handed out in whole blocks of this size.
inline constexpr std::int32_t kMessageBlock = 512;

// One entry of the free-extent table: long size, then long offset in
// msgvault; both multiples of kMessageBlock. Size 0 fits no request.
struct FreeExtent {
  static constexpr std::uint32_t kSize = 8;

  std::int32_t size = 0;
  std::int32_t offset = 0;

  static FreeExtent Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;
  // Both non-negative multiples of kMessageBlock, ending below 2^31.
  bool IsSound() const;
};

FreeExtent ReadFreeExtent(DBP at, RecordStore& file);
void WriteFreeExtent(DBP at, const FreeExtent& extent, RecordStore& file);

// What AllocateExtent found: the msgvault offset, -1 when there is no
// room; at_end when the space lies at the end of msgvault's used space.
struct ExtentGrant {
  std::int32_t offset = -1;
  bool at_end = false;
};

// Takes `request` bytes (a multiple of kMessageBlock) of msgvault space.
// The table is searched without the lock; the entry chosen is read again
// inside an update (another station may have taken it). When no entry
// fits, the space comes from the end of the used space, provided the drive
// holding dirvault has that much free. A damaged table (an unsound entry,
// a count past the table or below 0, a link outside the file) is abandoned:
// count and link become 0.
// With an offset, the update is still open for the caller to end; with -1
// no update is left open.
ExtentGrant AllocateExtent(std::int32_t request, RecordStore& dirvault);

// Appends `extent` as entry count + 1 (the count grows by one), inside the
// caller's update. A damaged table is abandoned first.
void AppendFreeExtent(const FreeExtent& extent, RecordStore& dirvault);

}  // namespace po
