#pragma once
// The paged database file as a RecordStore, so that the storage
// structures (allocator, block tables, bitmaps, keyed profiles) work on
// dirvault and the mailbox files. The store only forwards: it owns
// nothing, and the page table must outlive it.

#include "engine/record_store.h"

namespace po {

class PageTable;

class PageTableStore final : public RecordStore {
 public:
  explicit PageTableStore(PageTable& table) : table_(table) {}

  std::uint32_t ReadLong(DBP at) override;
  std::uint16_t ReadWord(DBP at) override;
  void WriteLong(DBP at, std::uint32_t value) override;
  void WriteWord(DBP at, std::uint16_t value) override;
  // The area must lie inside one page (fatal -27 otherwise).
  void ReadBytes(DBP at, void* out, std::size_t n) override;
  void WriteBytes(DBP at, const void* in, std::size_t n) override;
  void ZeroBytes(DBP at, std::size_t n) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  std::uint32_t DiskFree() override;
  [[noreturn]] void Fail(EngineError code) override;

 private:
  PageTable& table_;
};

}  // namespace po
