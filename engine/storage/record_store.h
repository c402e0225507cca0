#pragma once
// What the storage structures (the allocator, block chains and tables,
// bitmaps, free extents, keyed profiles) need of a paged database file:
// record access at a DBP, the update bracket, the free space of its drive
// and the session's fatal path. The paged file of the engine is reached
// through an adapter (engine/storage/page_table_store.h); tests use a store in
// memory.
//
// Byte access never crosses a page: callers pass areas that the placement
// rule keeps inside one page (see StoredAreaIsSound in engine/storage/stored_area.h).

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"
#include "engine/base/engine_error.h"
#include "engine/files/chain_memo.h"

namespace po {

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // Little-endian values at a DBP.
  virtual std::uint32_t ReadLong(DBP at) = 0;
  virtual std::uint16_t ReadWord(DBP at) = 0;
  // Writes need an update in progress; outside one they are fatal (-27).
  virtual void WriteLong(DBP at, std::uint32_t value) = 0;
  virtual void WriteWord(DBP at, std::uint16_t value) = 0;

  // Copies n bytes of the area at `at` out of (into) the file.
  virtual void ReadBytes(DBP at, void* out, std::size_t n) = 0;
  virtual void WriteBytes(DBP at, const void* in, std::size_t n) = 0;
  virtual void ZeroBytes(DBP at, std::size_t n) = 0;

  // The update bracket: the byte-range lock on the file's header page,
  // pages read afresh, changes written back at the end. Begun twice or
  // ended twice is fatal (-28, -29).
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual bool InUpdate() const = 0;

  // Free bytes on the drive that holds the file.
  virtual std::uint32_t DiskFree() = 0;

  // The memo of chain walks (engine/files/chain_memo.h) when a walk may
  // use it now: outside an update, on pages as read. Null for a store that
  // keeps none.
  virtual ChainMemo* chain_memo() { return nullptr; }

  // The session's fatal path (error callback, fatal hook, end of the
  // program). Never returns.
  [[noreturn]] virtual void Fail(EngineError code) = 0;
};

}  // namespace po
