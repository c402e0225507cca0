#pragma once
// The storage structures (engine/storage/allocator.h, block_table.h, bitmap.h,
// free_extent.h, message_space.h, keyed_profile.h) on a paged database
// file: a RecordStore that forwards to a PageTable. It owns nothing; make
// one on the stack where a call needs it:
//
//   PageTableStore store(*session->post_office_table());
//   UpdateScope update(*session->post_office_table());
//   DBP record = AllocateZeroed(38, link, store);
//   update.Commit();

#include "engine/storage/record_store.h"

namespace po {

class PageTable;

class PageTableStore final : public RecordStore {
 public:
  explicit PageTableStore(PageTable& table) : table_(table) {}

  std::uint32_t ReadLong(DBP at) override;
  std::uint16_t ReadWord(DBP at) override;
  void WriteLong(DBP at, std::uint32_t value) override;
  void WriteWord(DBP at, std::uint16_t value) override;
  void ReadBytes(DBP at, void* out, std::size_t n) override;
  void WriteBytes(DBP at, const void* in, std::size_t n) override;
  void ZeroBytes(DBP at, std::size_t n) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  bool InUpdate() const override;
  std::uint32_t DiskFree() override;
  ChainMemo* chain_memo() override;
  [[noreturn]] void Fail(EngineError code) override;

  PageTable& table() const { return table_; }

 private:
  PageTable& table_;
};

}  // namespace po
