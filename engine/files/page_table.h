#pragma once
// A paged database file (dirvault, a mailbox file): an enciphered file that
// maps up to eight of its 512-byte pages into the session's page cache and
// hands out pointers to the bytes of a record (a DBP).
//
// Reading needs no lock: every page read is retried and, from format level
// 3 on, checked; a read at or beyond the cached end pointer (another station
// has grown the file) reloads the header first. Changes are made only
// between BeginUpdate and EndUpdate, which hold the byte-range lock on bytes
// 0-511; BeginUpdate drops the cached pages so that an update starts from
// the disk's current state, and EndUpdate writes every changed page back,
// verified by reading it back, before it unlocks. Page operations that
// needed retries, or failed, are logged in the session's error log.
//
// Pages once read stay deciphered in the session's cache (KeptPages). Where
// the file's pages are dropped (the change test in Refresh, every
// BeginUpdate, a read past the end pointer) each page is read from the disk
// again at its next use, but deciphered again only when its stored bytes
// differ from the kept ones; at Open and Close kept pages are forgotten.
//
// Pointers into the cache are valid only until the next page is mapped:
// copy what you need before touching another record.
//
// On the fatal path (Session::Fail) an open update forgets its changed
// pages and lets go of its lock, so no half-made change reaches the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/chain_memo.h"
#include "engine/files/crypt.h"
#include "engine/files/db_page.h"
#include "engine/base/dbp.h"
#include "engine/files/log.h"
#include "engine/files/page_cache.h"
#include "engine/base/record_file.h"
#include "engine/session/session.h"

namespace po {

class PageTable : public Crypt, public RecordFile, protected PendingChanges {
 public:
  static constexpr int kSlots = 8;
  // File number of dirvault; a mailbox file's is its user number.
  static constexpr std::int32_t kPostOfficeFileNumber = 0;

  // A closed page table on the session's cache, keyed by the root key
  // record (dirvault). A table must be deleted before its session.
  PageTable(Session* session, std::int32_t file_number, const std::string& name);
  // The same with another key source (a mailbox file takes dirvault's
  // context); null makes a plain file.
  PageTable(Session* session, std::int32_t file_number, const std::string& name, const FileCipher* key_source);
  // Forgets an update that is still open (its changes are not written),
  // gives its cache buffers back and closes the handle. Writes nothing.
  ~PageTable() override;

  // Opens the file, maps page 0 and turns the page check on when the
  // header's format level asks for it. False when the open fails.
  bool Open(std::uint16_t mode);
  // Creates (truncates) the file with the page check on and takes the key
  // derived from the key source, without reading a key header.
  virtual bool Create(const std::string* new_name = nullptr);
  // The same, but only when no file of the name exists (File::CreateNew):
  // a file that is there already keeps every byte.
  bool CreateNew();
  // Writes the key header and sets the end pointer to 1024; inside an
  // update only (a new mailbox file).
  bool WriteKeyHeader(const KeyRecord& record) override;
  // Writes back and frees the mapped pages, drops the file's pages, ends a
  // forgotten update and closes the handle.
  bool Close() override;

  // The byte at `dbp` in the cache. `size` bytes from there must lie in
  // the same page (fatal -27 otherwise).
  const std::uint8_t* GetRecordForRead(DBP dbp, std::size_t size = 1);
  // The same, and marks the page changed. Fatal -27 outside an update.
  std::uint8_t* GetRecordForWrite(DBP dbp, std::size_t size = 1);
  // Little-endian values at a DBP. Reads may cross a page end; writes go
  // through GetRecordForWrite.
  std::uint32_t ReadLong(DBP dbp) override;
  std::uint16_t ReadWord(DBP dbp);
  void WriteLong(DBP dbp, std::uint32_t value);
  void WriteWord(DBP dbp, std::uint16_t value);
  // The end pointer held in page 0: where the next record will go.
  DBP EndPointer() { return ReadLong(0); }

  // A hint that the record at `dbp` is read soon: outside an update, a kept
  // page that no slot maps is brought into the processor's cache, so that
  // a walk over records on scattered pages need not wait for each one.
  // Changes nothing the table shows.
  void Prefetch(DBP dbp);

  // Drops the cached pages and takes the lock on bytes 0-511. Fatal -28
  // when an update is already open.
  bool BeginUpdate();
  // Writes back every changed page (verified) and unlocks. Fatal -29
  // without an open update. A station can die between two page writes:
  // page 0 (the end pointer and the space counters) goes first, so space
  // is taken before anything is written into it; then the other pages
  // from the highest down, since new records lie at the end of the file,
  // above the records that name them, so that a record is written before
  // a link to it. What still needs a journal: a link or counter on page 0
  // naming a record on another page, and counters kept on another page
  // than their chain.
  bool EndUpdate();
  bool InUpdate() const { return lock_state_ != 0; }
  // Ends an open update without writing: its changed pages are dropped and
  // the lock released. For the fatal path and for unwinding; never fails.
  void AbandonUpdate() noexcept;

  // A guess on the pages as last kept: between BeginGuess and EndGuess
  // (outside an update only) kept pages are served without reading the
  // disk again, even where another station may have written since. What is
  // read so is a guess that an update must check on pages read under its
  // lock; EndGuess drops every page mapped meanwhile. Fatal -28 inside an
  // update.
  void BeginGuess();
  void EndGuess() noexcept;

  // The memo of chain walks, when one may be used now (outside an update
  // and a guess), else null. It is forgotten with the file's pages.
  ChainMemo* ChainMemoForReading();

  // Forgets every cached page of the file and resets the disk buffers.
  // Outside an update changed pages cannot exist; inside one, pages with
  // changes not yet written are kept (the lock guarantees they are the
  // current state), all others are dropped.
  void DropPages() override;
  // The error-log line of a page operation; after an error line the I/O
  // error hook is called (the log's alert when none is installed). Fatal
  // -1 when the table has no log.
  void LogIoProblem(std::uint32_t offset, IoSeverity severity, IoOperation operation, int tries);

  // RecordFile
  std::uint32_t CurrentLength() override { return IsOpen() ? Length() : 0; }
  bool CanHoldRecord(DBP id, std::uint32_t size) override { return DbPage::FitsInPage(id, size); }
  bool HasChanged() override { return File::HasChanged(); }

  Session* session() const { return owner(); }
  Log* log() const { return log_; }
  void set_log(Log* log) { log_ = log; }
  std::int32_t file_number() const { return file_number_; }
  bool page_check() const { return page_check_ != 0; }

 protected:
  // Fatal path: AbandonUpdate.
  void DiscardPendingChanges() noexcept override { AbandonUpdate(); }

 private:
  struct Slot {
    std::int32_t page = kNoPage;
    std::int16_t index = -1;  // cache descriptor, -1 = none
  };

  PageCache& Cache();
  // A file just created: the page check on, the key from the key source.
  void StartNewFile();
  // The slot that maps `page` (freeing slots whose descriptor has been
  // taken by another file or page), else a newly mapped one; stamped.
  int SlotFor(std::int32_t page);
  int FindSlot(std::int32_t page);
  int MapPage(std::int32_t page);
  int ChooseSlot(std::int32_t page);
  // Reloads page 0 when `dbp` lies at or beyond the end pointer (another
  // station has grown the file). Skipped inside an update.
  void RevalidateHeader(DBP dbp);
  // Loads the page into the buffer: a kept page when the cache has one,
  // else read from the disk (and kept).
  void LoadPage(std::int32_t page, int index);
  void HoldPage(PageDescriptor& descriptor, std::int32_t page) const;
  void WriteBack(int slot, bool free_slot);
  // Writes the page and reads it back until both agree; `stored` (kPageSize
  // bytes) then holds the page's bytes as they lie in the file.
  void WritePageVerified(std::int32_t page, std::uint8_t* buffer, std::uint8_t* stored);
  // Reads the page's stored bytes into `stored` and its deciphered form
  // into `buffer`: from the kept page when its stored bytes are unchanged,
  // else deciphered. The count read.
  std::uint32_t ReadPageAt(std::int32_t page, std::uint8_t* stored, std::uint8_t* buffer, bool* recalled);
  // EndUpdate's writes, in the order EndUpdate tells.
  void WriteBackInSafeOrder();
  bool SlotIsStale(const Slot& slot) const;
  // Frees the eight slots and gives their buffers back to the cache.
  void FreeSlots() noexcept;
  std::uint8_t* SlotBuffer(int slot);
  void Stamp(int slot);

  Log* log_ = nullptr;
  std::int32_t file_number_;
  std::int16_t lock_state_ = 0;
  std::int16_t page_check_ = 0;
  bool guessing_ = false;
  int last_slot_ = 1;  // the slot of the page other than 0 mapped last
  std::array<Slot, kSlots> slots_{};
  ChainMemo chain_memo_;
  // The page cache's count of the file's drops when the memo was last
  // known to hold.
  std::uint64_t chain_memo_drops_ = 0;
  PageCache* cache_ = nullptr;
};

// An update bracket for a scope: BeginUpdate at construction; Commit ends
// it (EndUpdate). A scope left without Commit (an exception) forgets the
// update's changes and unlocks, writing nothing.
class UpdateScope {
 public:
  explicit UpdateScope(PageTable& table);
  ~UpdateScope();
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;
  void Commit();

 private:
  PageTable& table_;
  bool open_ = true;
};

// A guess for a scope: BeginGuess at construction, EndGuess at the end.
class GuessScope {
 public:
  explicit GuessScope(PageTable& table) : table_(table) { table_.BeginGuess(); }
  ~GuessScope() { table_.EndGuess(); }
  GuessScope(const GuessScope&) = delete;
  GuessScope& operator=(const GuessScope&) = delete;

 private:
  PageTable& table_;
};

}  // namespace po
