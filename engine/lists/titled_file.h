#pragma once
// What the titled lists and their participants need of the database file
// that holds them (a user's mailbox file or dirvault): checked reads of the
// stored records, writes inside an update bracket, and new space.
//
// Stored bytes are untrusted. Every read goes through a check that the
// bytes lie inside the file, outside the key page and inside one page
// before its page check; a record or link that fails it means the file is
// damaged, which ends the operation through the session's fatal path with
// -27 ("DBP out of range", as the storage structures report a damaged
// link). Chain walks are bounded by the file's size for the same reason,
// so a chain that loops ends the same way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/dbp.h"

namespace po {

class RecordFile;
class Session;

class TitledFile {
 public:
  // Records lie past the 128-byte file header.
  static constexpr DBP kFirstRecordPlace = 128;

  explicit TitledFile(Session* session) : session_(session) {}
  virtual ~TitledFile() = default;
  TitledFile(const TitledFile&) = delete;
  TitledFile& operator=(const TitledFile&) = delete;

  // Another handle on the same file, for a cursor opened under this one.
  virtual std::unique_ptr<TitledFile> Reopen() = 0;
  // The paged file itself, for the cursor's file field.
  virtual RecordFile* file() = 0;
  // True for dirvault, whose lists only the administrator may change.
  virtual bool IsPostOfficeFile() const = 0;

  // Update bracket: changes are made only between these two. Abandon ends
  // an update without writing its changes (used while unwinding).
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void AbandonUpdate() noexcept = 0;

  // New space inside an update: `n` bytes copied from `bytes`, or a zeroed
  // area of `size` bytes. Both give the new area's DBP.
  virtual DBP StoreBytes(const void* bytes, std::size_t n) = 0;
  virtual DBP AllocateZeroed(std::size_t size) = 0;
  // Entry n (from 1) of the two-level table whose root link is at
  // `root_link`: Find gives 0 when a block is missing, Get makes it (inside
  // an update).
  virtual DBP FindTableEntry(DBP root_link, std::size_t size, std::uint32_t n) = 0;
  virtual DBP GetTableEntry(DBP root_link, std::size_t size, std::uint32_t n) = 0;

  // Checked reads; a place that is not inside the file is damage (fatal).
  std::uint32_t ReadLong(DBP at);
  std::uint16_t ReadWord(DBP at);
  void ReadBytes(DBP at, std::uint8_t* out, std::size_t n);
  // `length` bytes of stored text (its zero bytes included) as they are.
  std::string ReadText(DBP at, std::size_t length);
  // Writes inside an update.
  void WriteLong(DBP at, std::uint32_t value);
  void WriteWord(DBP at, std::uint16_t value);

  // True when `n` bytes at `at` lie below the file's end pointer, outside
  // the key page and before the page check of their page.
  bool Holds(DBP at, std::size_t n);
  // True when `id` may be a stored record of `size` bytes: past the file
  // header, even, and held by the file.
  bool IsRecordPlace(DBP id, std::size_t size);
  // The most records of `spacing` bytes the file holds below its end
  // pointer, and below its length (plus the pages an update may have placed
  // that are not written yet): the bound of every walk along a chain. A
  // damaged end pointer far past the file so cannot make the walk through a
  // looped chain last for millions of steps.
  std::uint32_t WalkBound(std::size_t spacing);

  // Ends the operation: the file's records or links are damaged.
  [[noreturn]] void Damaged() const;

  Session* session() const { return session_; }

 protected:
  // The end pointer (the long at DBP 0): every record lies below it. With
  // `afresh` the header is read from the disk again, for another station
  // may have grown the file.
  virtual std::uint32_t ReadEndPointer(bool afresh) = 0;
  // Raw transfers of bytes that Holds has accepted.
  virtual void Read(DBP at, std::uint8_t* out, std::size_t n) = 0;
  virtual void Write(DBP at, const std::uint8_t* bytes, std::size_t n) = 0;

 private:
  Session* session_;
  std::uint32_t known_end_ = 0;
};

// An update of a titled file that is abandoned unless committed, so that
// an error thrown half-way leaves the file as it was.
class TitledUpdate {
 public:
  explicit TitledUpdate(TitledFile& file) : file_(file) { file_.BeginUpdate(); }
  ~TitledUpdate() {
    if (!done_) file_.AbandonUpdate();
  }
  TitledUpdate(const TitledUpdate&) = delete;
  TitledUpdate& operator=(const TitledUpdate&) = delete;

  void Commit() {
    done_ = true;
    file_.EndUpdate();
  }

 private:
  TitledFile& file_;
  bool done_ = false;
};

}  // namespace po
