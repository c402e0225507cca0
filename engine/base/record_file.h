#pragma once
// What an engine object needs of the paged database file that holds its
// records: its length, a 32-bit read at a record id, and the change test
// and page drop that Refresh uses. The paged file of the engine implements
// it; tests can supply a small in-memory one.

#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // The file's length as it is on disk now.
  virtual std::uint32_t CurrentLength() = 0;
  // True when the file's layout lets a record of `size` bytes lie at `id`
  // (a paged file: inside one page, outside the key page). Ids that fail
  // it are never read.
  virtual bool CanHoldRecord(DBP /*id*/, std::uint32_t /*size*/) { return true; }
  // The 32-bit little-endian value stored at `id`.
  virtual std::uint32_t ReadLong(DBP id) = 0;
  // True when the file's modification time changed since it was last noted
  // (and notes the new time).
  virtual bool HasChanged() = 0;
  // Forgets every cached page of the file; dirty pages are discarded.
  virtual void DropPages() = 0;
};

}  // namespace po
