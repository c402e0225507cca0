/*
 * Wraps a base Env and passes calls on to it, stepping in where a test has asked for a failure, a
 * held lock, a fixed amount of free disk space or a pinned clock. Each intercepted file operation
 * first goes through Inject, which counts the call and looks it up in the fault windows recorded
 * for that kind of operation; a nonzero error returns before the base is reached. Held locks are a
 * second check, made after Inject: lock attempts use them up, while reads only look at them. The
 * clock and the free-space figure are separate state that ClearFaults leaves alone.
 */
#include "platform/fault_env.h"

#include <climits>
#include <ctime>

namespace po {

FaultEnv::FaultEnv(Env* base) : base_(base) {}

void FaultEnv::FailNth(FaultOp op, int n, DosError error, int times) {
  // Windows are stored as absolute call numbers: after 3 calls, n = 2 and times = 3 cover calls 5
  // to 7.
  int first = calls_[static_cast<int>(op)] + n;
  faults_[static_cast<int>(op)].push_back({first, first + times - 1, error});
}

void FaultEnv::FailAlways(FaultOp op, DosError error) {
  int next = calls_[static_cast<int>(op)] + 1;
  faults_[static_cast<int>(op)].push_back({next, INT_MAX, error});
}

// A second hold on the same offset replaces the tries left instead of adding to them.
void FaultEnv::HoldLock(std::uint32_t offset, int tries) { held_locks_[offset] = tries; }

void FaultEnv::ClearFaults() {
  for (auto& f : faults_) f.clear();
  held_locks_.clear();
  // The counts restart together with the windows, since a window's numbers mean nothing against a
  // reset count.
  calls_.fill(0);
}

void FaultEnv::PinClock(const LocalTime& t) {
  clock_pinned_ = true;
  clock_ = t;
}

DosError FaultEnv::Inject(FaultOp op) {
  int call = ++calls_[static_cast<int>(op)];
  // Where windows overlap, the one added first decides the error.
  for (const Fault& f : faults_[static_cast<int>(op)]) {
    if (call >= f.first && call <= f.last) return f.error;
  }
  return kDosOk;
}

DosError FaultEnv::Open(const std::string& name, std::uint16_t mode, FileHandle* out) {
  // kDosOk is 0, so the branch runs only for an injected error; the handle is reset because the
  // base never gets to set it.
  if (DosError e = Inject(FaultOp::kOpen)) { *out = kNoHandle; return e; }
  return base_->Open(name, mode, out);
}

DosError FaultEnv::Create(const std::string& name, FileHandle* out) {
  if (DosError e = Inject(FaultOp::kCreate)) { *out = kNoHandle; return e; }
  return base_->Create(name, out);
}

DosError FaultEnv::CreateNew(const std::string& name, FileHandle* out) {
  if (DosError e = Inject(FaultOp::kCreate)) { *out = kNoHandle; return e; }
  return base_->CreateNew(name, out);
}

DosError FaultEnv::CreateOwnFile(const std::string& name, FileHandle* out) {
  if (DosError e = Inject(FaultOp::kCreate)) { *out = kNoHandle; return e; }
  return base_->CreateOwnFile(name, out);
}

DosError FaultEnv::OpenUnlinked(const std::string& name, std::uint16_t mode, FileHandle* out) {
  if (DosError e = Inject(FaultOp::kOpen)) { *out = kNoHandle; return e; }
  return base_->OpenUnlinked(name, mode, out);
}

DosError FaultEnv::SetLength(FileHandle h, std::uint32_t length) {
  if (DosError e = Inject(FaultOp::kWrite)) return e;
  return base_->SetLength(h, length);
}

DosError FaultEnv::CreatePrivateNew(const std::string& name, FileHandle* out) {
  if (DosError e = Inject(FaultOp::kCreate)) { *out = kNoHandle; return e; }
  return base_->CreatePrivateNew(name, out);
}

DosError FaultEnv::Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) {
  *got = 0;
  if (DosError e = Inject(FaultOp::kRead)) return e;
  if (!held_locks_.empty()) {
    std::uint32_t pos = 0;
    // Asks the base directly, so that finding the position neither counts as a kSeek call nor
    // meets a seek fault. Moving by 0 from the current position leaves the file where it was.
    if (base_->Seek(h, 0, SeekOrigin::kCurrent, &pos) == kDosOk) {
      for (const auto& [offset, tries] : held_locks_) {
        // Half-open overlap test: with a lock at 0, a one-byte read at 511 is refused and one at
        // 512 passes. The tries are not reduced here.
        if (tries > 0 && pos < offset + 512 && offset < pos + n) return kDosAccessDenied;
      }
    }
  }
  return base_->Read(h, buf, n, got);
}

DosError FaultEnv::Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) {
  *put = 0;
  if (DosError e = Inject(FaultOp::kWrite)) return e;
  return base_->Write(h, buf, n, put);
}

DosError FaultEnv::ReadAt(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n, std::uint32_t* got) {
  *got = 0;
  if (DosError e = Inject(FaultOp::kRead)) return e;
  // The offset is given, so no seek is needed to test the held ranges.
  for (const auto& [locked, tries] : held_locks_) {
    if (tries > 0 && offset < locked + 512 && locked < offset + n) return kDosAccessDenied;
  }
  return base_->ReadAt(h, offset, buf, n, got);
}

DosError FaultEnv::ReadAtUnlockedRange(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n,
                                     std::uint32_t* got) {
  *got = 0;
  if (DosError e = Inject(FaultOp::kRead)) return e;
  return base_->ReadAtUnlockedRange(h, offset, buf, n, got);
}

DosError FaultEnv::Seek(FileHandle h, std::int32_t offset, SeekOrigin origin, std::uint32_t* pos) {
  if (DosError e = Inject(FaultOp::kSeek)) return e;
  return base_->Seek(h, offset, origin, pos);
}

DosError FaultEnv::Length(FileHandle h, std::uint32_t* length) {
  *length = 0;
  if (DosError e = Inject(FaultOp::kLength)) return e;
  return base_->Length(h, length);
}

DosError FaultEnv::Lock(FileHandle h, std::uint32_t offset, std::uint32_t length) {
  if (DosError e = Inject(FaultOp::kLock)) return e;
  // Matches on the exact start offset; `length` plays no part. An injected kLock error returns
  // earlier and uses up no try.
  auto held = held_locks_.find(offset);
  if (held != held_locks_.end() && held->second > 0) {
    // After HoldLock(0, 2) two attempts fail and the third reaches the base. Erasing the entry on
    // the last try also lets reads of the range through again.
    if (--held->second == 0) held_locks_.erase(held);
    return kDosLockViolation;
  }
  return base_->Lock(h, offset, length);
}

DosError FaultEnv::Unlock(FileHandle h, std::uint32_t offset, std::uint32_t length) {
  if (DosError e = Inject(FaultOp::kUnlock)) return e;
  return base_->Unlock(h, offset, length);
}

std::optional<std::uint64_t> FaultEnv::DiskFree(const std::string& name) {
  // A set value of nullopt is returned too, which callers see as a drive that does not exist.
  if (disk_free_set_) return disk_free_;
  return base_->DiskFree(name);
}

LocalTime FaultEnv::Now() { return clock_pinned_ ? clock_ : base_->Now(); }

void FaultEnv::WaitTenths(int n) {
  // Counted whether or not the clock is pinned.
  tenths_waited_ += n;
  if (!clock_pinned_) {
    // Waiting never sleeps here: tests run hundreds of retries at once.
    return;
  }
  // Advance the pinned clock by n tenths, carrying through the calendar.
  std::tm tm = {};
  tm.tm_year = clock_.year - 1900;
  tm.tm_mon = clock_.month - 1;
  tm.tm_mday = clock_.day;
  tm.tm_hour = clock_.hour;
  tm.tm_min = clock_.minute;
  tm.tm_sec = clock_.second;
  // Leaves it to mktime to work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  // From 23:59:59 and 50 hundredths, 7 tenths make 120: one second is carried, 20 hundredths stay,
  // and mktime turns second 60 into midnight of the next day.
  int hundredths = clock_.hundredths + 10 * n;
  tm.tm_sec += hundredths / 100;
  clock_.hundredths = hundredths % 100;
  std::time_t t = std::mktime(&tm);
  std::tm out;
  localtime_r(&t, &out);
  clock_.year = out.tm_year + 1900;
  clock_.month = out.tm_mon + 1;
  clock_.day = out.tm_mday;
  clock_.weekday = out.tm_wday;
  clock_.hour = out.tm_hour;
  clock_.minute = out.tm_min;
  clock_.second = out.tm_sec;
}

DosError FaultEnv::Rename(const std::string& from, const std::string& to) {
  if (DosError e = Inject(FaultOp::kWrite)) return e;
  return base_->Rename(from, to);
}

}  // namespace po
