#pragma once
// An Env for tests: forwards to another Env, and can make chosen calls fail
// with a chosen DOS error, hold a lock as another station would, and run a
// fake clock that waits advance instantly.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/env.h"

namespace po {

// kLength is the call that asks for a file's length.
enum class FaultOp { kRead, kWrite, kSeek, kLock, kUnlock, kOpen, kCreate, kLength, kCount };

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env* base);

  // Makes the n-th call of `op` from now (1 = the next one) and the
  // times-1 calls after it fail with `error`, without reaching the base Env.
  void FailNth(FaultOp op, int n, DosError error, int times = 1);
  // Makes every call of `op` from the next one on fail, until cleared.
  void FailAlways(FaultOp op, DosError error);
  // Makes the next `tries` lock attempts on [offset, offset+512) fail with
  // lock violation, as if another station held the range; reads of the
  // range fail with access denied while it is held.
  void HoldLock(std::uint32_t offset, int tries);
  void ClearFaults();
  // Calls of `op` seen so far (failed ones included), since the last
  // ClearFaults.
  int Calls(FaultOp op) const { return calls_[static_cast<int>(op)]; }

  // Pins the clock; every wait then advances it without sleeping.
  void PinClock(const LocalTime& t);
  std::int64_t TenthsWaited() const { return tenths_waited_; }
  // Bytes reported free on every drive, when set.
  void SetDiskFree(std::optional<std::uint64_t> bytes) { disk_free_ = bytes; disk_free_set_ = true; }

  DosError Open(const std::string& name, std::uint16_t mode, FileHandle* out) override;
  // Counted and failed as an open.
  DosError OpenUnlinked(const std::string& name, std::uint16_t mode, FileHandle* out) override;
  DosError Create(const std::string& name, FileHandle* out) override;
  // Both counted and failed as a create.
  DosError CreateNew(const std::string& name, FileHandle* out) override;
  DosError CreateOwnFile(const std::string& name, FileHandle* out) override;
  DosError CreatePrivateNew(const std::string& name, FileHandle* out) override;
  DosError MakePrivateDirectory(const std::string& parent, const std::string& prefix, std::string* leaf) override {
    return base_->MakePrivateDirectory(parent, prefix, leaf);
  }
  DosError RemoveDirectory(const std::string& name) override { return base_->RemoveDirectory(name); }
  DosError ListDirectory(const std::string& name, std::vector<DirectoryItem>* items) override {
    return base_->ListDirectory(name, items);
  }
  std::optional<std::string> CurrentDirectory() override { return base_->CurrentDirectory(); }
  bool OnlyOwnerMayRead(FileHandle h) override { return base_->OnlyOwnerMayRead(h); }
  DosError Close(FileHandle h) override { return base_->Close(h); }
  DosError Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) override;
  DosError Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) override;
  // Counted and failed as a read.
  DosError ReadAt(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n, std::uint32_t* got) override;
  // Counted and failed as a read; locks held by HoldLock are not tested.
  DosError ReadAtUnlockedRange(FileHandle h, std::uint32_t offset, void* buf, std::uint32_t n,
                             std::uint32_t* got) override;
  DosError Seek(FileHandle h, std::int32_t offset, SeekOrigin origin, std::uint32_t* pos) override;
  // A failed length call answers a length of 0.
  DosError Length(FileHandle h, std::uint32_t* length) override;
  // Counted and failed as a write.
  DosError SetLength(FileHandle h, std::uint32_t length) override;
  DosError Lock(FileHandle h, std::uint32_t offset, std::uint32_t length) override;
  DosError Unlock(FileHandle h, std::uint32_t offset, std::uint32_t length) override;
  void Flush() override { base_->Flush(); }
  DosError Delete(const std::string& name) override { return base_->Delete(name); }
  // Fails as a write does.
  DosError Rename(const std::string& from, const std::string& to) override;
  DosError ModificationTime(const std::string& name, std::uint64_t* time) override {
    return base_->ModificationTime(name, time);
  }
  bool FileExists(const std::string& name) override { return base_->FileExists(name); }
  std::optional<std::uint64_t> DiskFree(const std::string& name) override;
  LocalTime Now() override;
  void WaitTenths(int n) override;
  std::optional<std::string> GetVariable(const std::string& name) override { return base_->GetVariable(name); }
  std::string ProgramDirectory() override { return base_->ProgramDirectory(); }
  int CodePage() override { return base_->CodePage(); }
  std::optional<std::string> HostPath(const std::string& name) override { return base_->HostPath(name); }

 private:
  struct Fault {
    int first;
    int last;  // inclusive; INT32_MAX for "always"
    DosError error;
  };
  // The error to inject for this call of `op`, counting it.
  DosError Inject(FaultOp op);

  Env* base_;
  std::array<int, static_cast<int>(FaultOp::kCount)> calls_{};
  std::array<std::vector<Fault>, static_cast<int>(FaultOp::kCount)> faults_;
  std::map<std::uint32_t, int> held_locks_;  // offset -> tries left
  bool clock_pinned_ = false;
  LocalTime clock_;
  std::int64_t tenths_waited_ = 0;
  bool disk_free_set_ = false;
  std::optional<std::uint64_t> disk_free_;
};

}  // namespace po
