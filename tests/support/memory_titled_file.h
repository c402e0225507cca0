#pragma once
// A paged database file held in memory, for tests of the titled lists and
// participants: its bytes, the allocator's placement rule, two-level
// tables, and a check that every change happens inside an update (a change
// outside one, or an update begun twice, throws std::logic_error).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/record_file.h"
#include "engine/lists/titled_file.h"

namespace po::test {

class MemoryDatabase : public RecordFile {
 public:
  // A new mailbox file: header, user record at 128 and the inbox record
  // at 256 titled "Inbox"; records follow from 1024.
  static std::shared_ptr<MemoryDatabase> Mailbox();
  // dirvault's header with its post office record at 1024.
  static std::shared_ptr<MemoryDatabase> PostOffice();

  std::uint32_t CurrentLength() override { return static_cast<std::uint32_t>(bytes.size()); }
  std::uint32_t ReadLong(DBP id) override { return Long(id); }
  bool HasChanged() override { return false; }
  void DropPages() override {}

  // Direct access for tests, inside an update or not.
  std::uint32_t Long(DBP at) const;
  std::uint16_t Word(DBP at) const;
  void PutLong(DBP at, std::uint32_t value);
  void PutWord(DBP at, std::uint16_t value);
  DBP MainRecord() const { return Long(124); }

  void Begin();
  void End();
  void Abandon();
  void Write(DBP at, const std::uint8_t* data, std::size_t n);
  DBP Allocate(std::size_t size);
  DBP ChainEntry(DBP link, std::size_t size, std::uint32_t n, bool make);
  DBP TableEntry(DBP root_link, std::size_t size, std::uint32_t n, bool make);

  std::vector<std::uint8_t> bytes;
  bool in_update = false;
  int committed = 0;
  int abandoned = 0;

 private:
  std::vector<std::uint8_t> before_update_;
};

class MemoryTitledFile : public TitledFile {
 public:
  MemoryTitledFile(Session* session, std::shared_ptr<MemoryDatabase> db, bool post_office)
      : TitledFile(session), db_(std::move(db)), post_office_(post_office) {}
  static std::unique_ptr<TitledFile> Over(Session* session, std::shared_ptr<MemoryDatabase> db,
                                          bool post_office = false) {
    return std::make_unique<MemoryTitledFile>(session, std::move(db), post_office);
  }

  std::unique_ptr<TitledFile> Reopen() override { return Over(session(), db_, post_office_); }
  RecordFile* file() override { return db_.get(); }
  bool IsPostOfficeFile() const override { return post_office_; }
  void BeginUpdate() override { db_->Begin(); }
  void EndUpdate() override { db_->End(); }
  void AbandonUpdate() noexcept override { db_->Abandon(); }
  DBP StoreBytes(const void* bytes, std::size_t n) override;
  DBP AllocateZeroed(std::size_t size) override { return db_->Allocate(size); }
  DBP FindTableEntry(DBP root_link, std::size_t size, std::uint32_t n) override {
    return db_->TableEntry(root_link, size, n, false);
  }
  DBP GetTableEntry(DBP root_link, std::size_t size, std::uint32_t n) override {
    return db_->TableEntry(root_link, size, n, true);
  }

 protected:
  std::uint32_t ReadEndPointer(bool) override { return db_->Long(0); }
  void Read(DBP at, std::uint8_t* out, std::size_t n) override;
  void Write(DBP at, const std::uint8_t* bytes, std::size_t n) override { db_->Write(at, bytes, n); }

 private:
  std::shared_ptr<MemoryDatabase> db_;
  bool post_office_;
};

}  // namespace po::test
