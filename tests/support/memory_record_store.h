#pragma once
// A database file held in memory, for tests of the storage structures: a
// byte image that grows when written past its end (bytes beyond it read as
// 0, as a new page of a growing file does), writes refused outside an
// update as the paged file refuses them, and a disk-free figure to set.
// Fatal errors throw FatalEngineError through RaiseFatal.

#include <cstdint>
#include <vector>

#include "engine/storage/record_store.h"

namespace po::test {

class MemoryRecordStore : public RecordStore {
 public:
  // A file of two pages (header and key page) whose end pointer is `end`.
  explicit MemoryRecordStore(std::uint32_t end = 1024);

  std::uint32_t ReadLong(DBP at) override;
  std::uint16_t ReadWord(DBP at) override;
  void WriteLong(DBP at, std::uint32_t value) override;
  void WriteWord(DBP at, std::uint16_t value) override;
  void ReadBytes(DBP at, void* out, std::size_t n) override;
  void WriteBytes(DBP at, const void* in, std::size_t n) override;
  void ZeroBytes(DBP at, std::size_t n) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  bool InUpdate() const override { return in_update_; }
  std::uint32_t DiskFree() override { return disk_free_; }
  [[noreturn]] void Fail(EngineError code) override;

  // Fixture set-up and inspection, outside the update rules.
  void PutLong(DBP at, std::uint32_t value);
  std::uint32_t PeekLong(DBP at) const;
  // Sets the end pointer.
  void SetEnd(std::uint32_t end) { PutLong(0, end); }
  std::uint32_t End() const { return PeekLong(0); }

  void set_disk_free(std::uint32_t bytes) { disk_free_ = bytes; }
  int updates() const { return updates_; }
  // Bytes written since the store was made, counting every write.
  std::uint64_t bytes_written() const { return bytes_written_; }
  const std::vector<std::uint8_t>& image() const { return image_; }

 private:
  std::uint8_t* Writable(DBP at, std::size_t n);

  std::vector<std::uint8_t> image_;
  std::uint32_t disk_free_ = 0x7FFFFFFF;
  bool in_update_ = false;
  int updates_ = 0;
  std::uint64_t bytes_written_ = 0;
};

}  // namespace po::test
