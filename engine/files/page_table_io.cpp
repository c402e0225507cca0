// Moving pages between the cache and the disk: loading with retries and the
// page check, writing back with read-back verification, and the error-log
// lines of both.

#include <cstring>
#include <limits>

#include "engine/files/block_crc.h"
#include "engine/files/column_scramble.h"
#include "engine/files/db_page.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_profile.h"
#include "engine/files/page_table.h"

namespace po {
namespace {

// Attempts of a page read that fails its check, and of a write-back.
constexpr int kCheckAttempts = 20;
constexpr int kWriteAttempts = 20;
// Attempts of a short read of a page inside the file (VIM profile).
constexpr int kShortReadAttempts = 200;
// A page this close beyond the end is a new page of a growing file.
constexpr std::uint64_t kGrowthWindow = 8192;
// The status word a file carries after a write-back that needed retries.
constexpr std::int16_t kStatusWriteRetried = 5;

std::uint64_t PageOffset(std::int32_t page) { return static_cast<std::uint64_t>(page) * kPageSize; }

}  // namespace

void PageTable::LoadPage(std::int32_t page, int index) {
  PageCache& cache = Cache();
  PageDescriptor& descriptor = cache.descriptor(index);
  std::uint8_t* buffer = cache.buffer(index);
  // The buffer is about to change: until it holds the page it names nothing.
  descriptor.Clear();
  const bool recalled = guessing_ ? cache.kept().RecallAsKept(file_number_, page, buffer)
                                  : cache.kept().Recall(file_number_, page, buffer);
  if (recalled) {
    HoldPage(descriptor, page);
    return;
  }
  const std::uint64_t offset = PageOffset(page);
  std::uint8_t stored[kPageSize];
  // A log line of this read names a DOS error of this read only.
  ForgetLastError();
  int attempt = 1;
  for (;; ++attempt) {
    if (attempt > 1) Wait();
    const bool seekable = offset <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    bool recalled = false;
    const std::uint32_t got = seekable ? ReadPageAt(page, stored, buffer, &recalled) : 0;
    if (got == kPageSize) {
      if (recalled) break;
      if (page_check_ == 0 || CheckBlockCrc(buffer)) {
        cache.kept().Keep(file_number_, page, buffer, stored);
        break;
      }
      if (attempt == kCheckAttempts) {
        LogIoProblem(static_cast<std::uint32_t>(offset), IoSeverity::kError, IoOperation::kRead, attempt);
        Session::Fail(session(), err::kFailure);
      }
      continue;
    }
    const std::uint64_t length = Length();
    if (length > offset) {
      // The page lies inside the file: another station may be writing it.
      if (CurrentEngineProfile() == EngineProfile::kTools || attempt == kShortReadAttempts) {
        Session::Fail(session(), err::kSeekFailed);
      }
      continue;
    }
    if (length + kGrowthWindow >= offset) {
      if (!HasFreeSpace()) Session::Fail(session(), err::kNoSpaceForPage);
    } else if (lock_state_ != 0) {
      Session::Fail(session(), err::kReadPastEnd);
    }
    // A page at or beyond the end: a new page of a growing file.
    std::memset(buffer, 0, kPageSize);
    break;
  }
  HoldPage(descriptor, page);
  if (attempt > 1) {
    LogIoProblem(static_cast<std::uint32_t>(offset), IoSeverity::kWarning, IoOperation::kRead, attempt);
  }
}

std::uint32_t PageTable::ReadPageAt(std::int32_t page, std::uint8_t* stored, std::uint8_t* buffer, bool* recalled) {
  const auto position = static_cast<std::uint32_t>(PageOffset(page));
  // Stations lock only bytes 0-511 of a paged file: no lock of another
  // can refuse a read of any other page, nor of page 0 inside an update,
  // whose lock this station holds.
  const bool unlocked_range = page != 0 || lock_state_ != 0;
  const std::uint32_t got = unlocked_range ? File::ReadAtUnlockedRange(position, stored, kPageSize)
                                             : File::ReadAt(position, stored, kPageSize);
  if (got != kPageSize) return 0;
  *recalled = Cache().kept().RecallUnchanged(file_number_, page, stored, buffer);
  if (*recalled) return kPageSize;
  // As ReadScrambled does: decipher in the file's place, then undo the
  // transposition.
  std::uint8_t work[kPageSize];
  std::memcpy(work, stored, kPageSize);
  cipher().DecipherAfterRead(work, kPageSize, position);
  ColumnScramble::Unscramble(work, buffer, kPageSize);
  return kPageSize;
}

void PageTable::HoldPage(PageDescriptor& descriptor, std::int32_t page) const {
  descriptor.owner = file_number_;
  descriptor.page = page;
  descriptor.in_use = 1;
  descriptor.dirty = 0;
}

void PageTable::WriteBack(int slot, bool free_slot) {
  Slot& s = slots_[slot];
  if (s.index < 0) return;
  if (SlotIsStale(s)) {
    // The descriptor now holds another file's page: nothing of ours to
    // write, and writing it would put that page into this file.
    s = Slot{};
    return;
  }
  PageDescriptor& descriptor = Cache().descriptor(s.index);
  if ((descriptor.dirty != 0 && descriptor.dirty != 1) || (descriptor.dirty != 0 && lock_state_ == 0)) {
    Session::Fail(session(), err::kWriteOutsideUpdate);
  }
  std::uint8_t* buffer = Cache().buffer(s.index);
  const std::int32_t page = s.page;
  if (free_slot) {
    descriptor.in_use = 0;
    s = Slot{};
  }
  if (descriptor.dirty == 0) return;
  descriptor.dirty = 0;
  if (page_check_ != 0) SealBlockCrc(buffer);
  std::uint8_t stored[kPageSize];
  WritePageVerified(page, buffer, stored);
  // The buffer now holds the page as the disk does.
  Cache().kept().Keep(file_number_, page, buffer, stored);
}

void PageTable::WritePageVerified(std::int32_t page, std::uint8_t* buffer, std::uint8_t* stored) {
  const std::uint64_t offset = PageOffset(page);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    Session::Fail(session(), err::kFileTooLarge);
  }
  const auto at = static_cast<std::int32_t>(offset);
  std::uint8_t* written = stored;
  std::uint8_t echo[kPageSize];
  // A log line of this write-back names a DOS error of this write-back only.
  ForgetLastError();
  int attempt = 1;
  for (;; ++attempt) {
    if (attempt > 1) Wait();
    Seek(at);
    bool complete = WriteScrambled(kPageSize, buffer, written) == kPageSize;
    if (complete) {
      Flush();
      Seek(at);
      complete = File::Read(echo, kPageSize) == kPageSize;
      if (complete && std::memcmp(written, echo, kPageSize) == 0) break;
    }
    if (attempt == kWriteAttempts) {
      status_ = kStatusWriteRetried;
      LogIoProblem(static_cast<std::uint32_t>(offset), IoSeverity::kError,
                   complete ? IoOperation::kWrite : IoOperation::kVerify, attempt);
      Session::Fail(session(), err::kFailure);
    }
  }
  if (attempt > 1) {
    status_ = kStatusWriteRetried;
    LogIoProblem(static_cast<std::uint32_t>(offset), IoSeverity::kWarning, IoOperation::kWrite, attempt);
  }
}

void PageTable::LogIoProblem(std::uint32_t offset, IoSeverity severity, IoOperation operation, int tries) {
  if (log_ == nullptr) Session::Fail(session(), err::kFailure);
  IoProblem problem;
  problem.severity = severity;
  problem.operation = operation;
  SplitPath(nullptr, &problem.file_name);
  problem.offset = offset;
  problem.tries = tries;
  problem.os_error = last_error();
  const std::string text = IoProblemText(problem);
  log_->Write(text);
  if (severity != IoSeverity::kError) return;
  if (IoErrorHook hook = CurrentIoErrorHook(); hook != nullptr) {
    hook(static_cast<std::int32_t>(offset), static_cast<std::int16_t>(operation), 1,
         static_cast<std::int16_t>(tries), problem.file_name.c_str());
  } else {
    log_->Alert(text);
  }
}

}  // namespace po
