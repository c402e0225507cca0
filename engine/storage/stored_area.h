#pragma once
// Checks of the DBPs that the storage structures read from a file. Stored
// bytes are untrusted: a link in a block, a table or a chain is used only
// after it has been shown to name an area that the allocator could have
// handed out (engine/storage/allocator.h), so that a damaged file ends in a clear
// engine error instead of a read or a write at a wild offset.

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

// The first byte that can hold a record: bytes 0-127 of page 0 are the
// file header.
inline constexpr DBP kFirstRecordByte = 128;

// True when an area of `size` bytes at `at` has the shape of an allocated
// area: at an even DBP from kFirstRecordByte on, outside the key page,
// ending before the page check of its own page.
bool AreaShapeIsSound(DBP at, std::uint32_t size);

// True when the area also ends at or below the end pointer `end`.
bool StoredAreaIsSound(DBP at, std::uint32_t size, std::uint32_t end);

// As StoredAreaIsSound against the file's end pointer; an area beyond the
// end is tried once more after the header has been read again (another
// station may have grown the file).
bool StoredAreaIsSound(RecordStore& store, DBP at, std::uint32_t size);

// StoredAreaIsSound, fatal -27 ("DBP out of range") through the store when
// the area is not sound.
void CheckStoredArea(RecordStore& store, DBP at, std::uint32_t size);

// Bounds a walk along stored links. The records of a chain are disjoint
// areas below the end pointer, so a walk that passes more records of
// `record_size` bytes than fit below it has met a cycle of a damaged file.
class ChainGuard {
 public:
  ChainGuard(RecordStore& store, std::uint32_t record_size);
  // Counts one stored record passed; false once there were too many.
  bool Step();
  // Counts records passed without stepping (a walk that starts further on).
  void Passed(std::uint32_t records) { steps_ += records; }

 private:
  std::uint32_t limit_;
  std::uint32_t steps_ = 0;
};

}  // namespace po
