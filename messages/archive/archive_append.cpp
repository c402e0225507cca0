// Appending a stored message to an archive.

#include <algorithm>
#include <array>

#include "engine/base/progress_notifier.h"
#include "engine/files/msg_pt.h"
#include "messages/archive/archive.h"
#include "messages/archive/archive_file.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

// The source cursor's stored record, loaded; null when there is none.
HeadBuf* SourceRecord(EngineObject& source) {
  HeadStrm* held = nullptr;
  if (source.GetAttribute(msg_attr::kRecord, &held, sizeof held) == nullptr || held == nullptr) return nullptr;
  auto* record = dynamic_cast<HeadBuf*>(held);
  if (record == nullptr || !record->IsStored() || record->file() == nullptr || record->Load() == 0) return nullptr;
  return record;
}

// The archive reopened for writing for the length of one append, and
// read-only again after it, on every way out.
class WritableSpell {
 public:
  explicit WritableSpell(MsgPT& file) : file_(file) { writable_ = file_.ReopenFile(kOpenReadWrite); }
  ~WritableSpell() { file_.ReopenFile(kOpenReadOnly); }
  WritableSpell(const WritableSpell&) = delete;
  WritableSpell& operator=(const WritableSpell&) = delete;
  bool writable() const { return writable_; }

 private:
  MsgPT& file_;
  bool writable_ = false;
};

// A file's last DOS error, or `fallback` when the call that fell short
// kept none (a read that met the end of the file).
std::int16_t DosErrorOf(const File& file, DosError fallback) {
  return static_cast<std::int16_t>(file.last_error() != 0 ? file.last_error() : fallback);
}

}  // namespace

EngineError Archive::CheckEndsWhole(std::uint32_t* end) {
  *end = 0;
  if (FileLength() == 0) return err::kOk;
  const std::uint32_t last = Last();
  if (last == 0) return err::kArchiveFull;
  *end = last - 1 + mutable_record()->header().total_length;
  return *end == FileLength() ? err::kOk : err::kArchiveFull;
}

std::int16_t Archive::CopyRecord(HeadBuf& source, std::uint32_t start) {
  MsgPT& from = *source.file();
  const std::uint32_t total = source.header().total_length;
  ProgressNotifier progress(session_, ProgressKind::kAppendToArchive, nullptr, static_cast<std::int32_t>(total));
  const std::uint32_t remembered = from.Tell();
  std::int16_t result = 0;
  std::array<std::uint8_t, kArchiveCopyPiece> piece;
  from.Seek(source.position());
  archive_file_->Seek(static_cast<std::int32_t>(start));
  for (std::uint32_t copied = 0; copied < total;) {
    const std::uint32_t n = std::min(kArchiveCopyPiece, total - copied);
    // The source's own read takes the message database's cipher off and
    // leaves the column scramble, which the archive keeps.
    if (from.Read(piece.data(), n) != n) {
      result = DosErrorOf(from, kDosReadFault);
      break;
    }
    if (archive_file_->File::Write(piece.data(), n) != n) {
      result = DosErrorOf(*archive_file_, kDosWriteFault);
      break;
    }
    copied += n;
    progress.Step(static_cast<std::int32_t>(n));
  }
  from.Seek(static_cast<std::int32_t>(remembered));
  return result;
}

std::int16_t Archive::Add(EngineObject* source, std::uint32_t, const String*) {
  if (source == nullptr || !archive_file_) return err::kFailure;
  const ObjectKind kind = source->kind();
  if (kind != kind::kMessages && kind != kind::kBoardMessages && kind != kind::kArchive) return err::kOk;
  if (source == this) return err::kFailure;
  HeadBuf* record = SourceRecord(*source);
  if (record == nullptr) return err::kFailure;
  const std::uint32_t total = record->header().total_length;
  if (archive_file_->DiskFree() < total) return err::kNoDiskSpace;

  const std::uint32_t remembered = current_;
  std::int16_t result = err::kOk;
  std::uint32_t start = 0;
  {
    WritableSpell spell(*archive_file_);
    if (!spell.writable()) return DosErrorOf(*archive_file_, kDosAccessDenied);
    ArchiveWriteLock lock(*archive_file_);
    if (lock.error() != kDosOk) return static_cast<std::int16_t>(lock.error());
    // Under the lock another writer's records are whole: read on over
    // them to the end.
    result = CheckEndsWhole(&start);
    if (result == err::kOk) {
      result = CopyRecord(*record, start);
      // A record cut short would make the archive refuse every later
      // append: the file ends at the last whole record again.
      if (result != err::kOk) archive_file_->Truncate(start);
    }
  }
  if (result != err::kOk) {
    current_ = remembered;
    if (current_ != 0) LoadCurrent();
    open_status_ = err::kOk;
    return result;
  }
  index_.push_back(start + 1);
  current_ = start + 1;
  LoadCurrent();
  return err::kOk;
}

}  // namespace po
