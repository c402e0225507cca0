// The titled lists over the session's own paged files: its user's mailbox
// file, or dirvault.

#include <cstring>

#include "engine/storage/allocator.h"
#include "engine/storage/block_table.h"
#include "engine/files/db_header.h"
#include "engine/lists/folder.h"
#include "engine/storage/page_table_store.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

// Serves TitledFile's calls from a PageTable that it refers to but does not own, so the table must
// outlive each handle on it.
class PagedTitledFile : public TitledFile {
 public:
  PagedTitledFile(Session* session, bool post_office, PageTable& table)
      : TitledFile(session), post_office_(post_office), table_(table), store_(table) {}

  std::unique_ptr<TitledFile> Reopen() override {
    // The new handle shares the table, and with it any update in progress, but starts with its own
    // remembered end of 0.
    return std::make_unique<PagedTitledFile>(session(), post_office_, table_);
  }
  RecordFile* file() override { return &table_; }
  bool IsPostOfficeFile() const override { return post_office_; }
  void BeginUpdate() override { table_.BeginUpdate(); }
  void EndUpdate() override { table_.EndUpdate(); }
  void AbandonUpdate() noexcept override { table_.AbandonUpdate(); }
  DBP StoreBytes(const void* bytes, std::size_t n) override {
    // The po:: prefix picks the storage function; without it the member of the same name would be
    // found first.
    return po::StoreBytes(static_cast<std::uint32_t>(n), bytes, store_);
  }
  DBP AllocateZeroed(std::size_t size) override {
    return po::AllocateZeroed(static_cast<std::uint32_t>(size), 0, store_);
  }
  DBP FindTableEntry(DBP root_link, std::size_t size, std::uint32_t n) override {
    return po::FindTableEntry(root_link, static_cast<std::uint32_t>(size), static_cast<std::int32_t>(n), store_);
  }
  DBP GetTableEntry(DBP root_link, std::size_t size, std::uint32_t n) override {
    return po::GetTableEntry(root_link, static_cast<std::uint32_t>(size), static_cast<std::int32_t>(n), store_);
  }

 protected:
  std::uint32_t ReadEndPointer(bool afresh) override {
    // Outside an update the cached header may be older than the file;
    // inside one the pages were read afresh when it began.
    if (afresh && !table_.InUpdate()) table_.DropPages();
    return table_.ReadLong(header::kEndPointer);
  }
  void Read(DBP at, std::uint8_t* out, std::size_t n) override {
    // The bytes are copied out at once, so callers never hold a pointer into the table's pages,
    // which ReadEndPointer may drop.
    std::memcpy(out, table_.GetRecordForRead(at, n), n);
  }
  void Write(DBP at, const std::uint8_t* bytes, std::size_t n) override {
    // Holds has already placed the n bytes inside one page, so a single copy covers them.
    std::memcpy(table_.GetRecordForWrite(at, n), bytes, n);
  }

 private:
  bool post_office_;
  PageTable& table_;
  PageTableStore store_;
};

}  // namespace

// Gives null when there is no session or the session has no such table, so the result must be
// tested before use.
std::unique_ptr<TitledFile> OpenSessionTitledFile(Session* session, bool post_office) {
  if (session == nullptr) return nullptr;
  PageTable* table = post_office ? session->post_office_table() : session->user_file();
  if (table == nullptr) return nullptr;
  return std::make_unique<PagedTitledFile>(session, post_office, *table);
}

// Works on the table the caller passes, which need not be one of the session's own. The session is
// kept for reporting damage, and post_office decides only what IsPostOfficeFile answers, not which
// table is used.
std::unique_ptr<TitledFile> OpenTitledFile(Session* session, PageTable& table, bool post_office) {
  return std::make_unique<PagedTitledFile>(session, post_office, table);
}

}  // namespace po
