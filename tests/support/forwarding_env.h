/*
 * Passes each Env call with its arguments unchanged to a base Env and hands back that one's
 * answer. A derived class overrides single calls and reaches the wrapped Env through base(), so an
 * override can let the call run and then alter its result. The base pointer is the only state kept
 * here; file handles are the base's own and mean the same whether a call goes through this object
 * or straight to the base.
 */
#pragma once
// An Env that forwards every call to another one; a test derives from it
// and overrides the calls it wants to change (FaultEnv covers failures and
// held locks; this is for faults it has no form for, such as bytes that
// come back different from what was written).

#include "platform/env.h"

namespace po::test {

// Calls the base makes on itself do not come back through this object, so an override sees just
// what the code under test calls from outside.
class ForwardingEnv : public Env {
 public:
  // The base is not owned: it must not be null and has to outlive this object.
  explicit ForwardingEnv(Env* base) : base_(base) {}

  DosError Open(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    return base_->Open(name, mode, out);
  }
  DosError OpenUnlinked(const std::string& name, std::uint16_t mode, FileHandle* out) override {
    return base_->OpenUnlinked(name, mode, out);
  }
  // Create, CreateNew, CreateOwnFile and CreatePrivateNew are forwarded separately. Overriding one
  // leaves the others as they were, so a fault on file creation has to go into each one the code
  // under test uses.
  DosError Create(const std::string& name, FileHandle* out) override { return base_->Create(name, out); }
  DosError CreateNew(const std::string& name, FileHandle* out) override { return base_->CreateNew(name, out); }
  DosError CreateOwnFile(const std::string& name, FileHandle* out) override { return base_->CreateOwnFile(name, out); }
  DosError CreatePrivateNew(const std::string& name, FileHandle* out) override {
    return base_->CreatePrivateNew(name, out);
  }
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
  // buf and got go to the base as they are, so an override that calls the base first can change
  // the bytes or the count before the caller sees them.
  DosError Read(FileHandle h, void* buf, std::uint32_t n, std::uint32_t* got) override {
    return base_->Read(h, buf, n, got);
  }
  // buf is const here: an override that wants other bytes stored passes the base a changed copy.
  DosError Write(FileHandle h, const void* buf, std::uint32_t n, std::uint32_t* put) override {
    return base_->Write(h, buf, n, put);
  }
  DosError Seek(FileHandle h, std::int32_t offset, SeekOrigin origin, std::uint32_t* pos) override {
    return base_->Seek(h, offset, origin, pos);
  }
  DosError Length(FileHandle h, std::uint32_t* length) override { return base_->Length(h, length); }
  DosError SetLength(FileHandle h, std::uint32_t length) override { return base_->SetLength(h, length); }
  DosError Lock(FileHandle h, std::uint32_t offset, std::uint32_t length) override {
    return base_->Lock(h, offset, length);
  }
  DosError Unlock(FileHandle h, std::uint32_t offset, std::uint32_t length) override {
    return base_->Unlock(h, offset, length);
  }
  void Flush() override { base_->Flush(); }
  DosError Delete(const std::string& name) override { return base_->Delete(name); }
  DosError ModificationTime(const std::string& name, std::uint64_t* time) override {
    return base_->ModificationTime(name, time);
  }
  bool FileExists(const std::string& name) override { return base_->FileExists(name); }
  std::optional<std::uint64_t> DiskFree(const std::string& name) override { return base_->DiskFree(name); }
  LocalTime Now() override { return base_->Now(); }
  void WaitTenths(int n) override { base_->WaitTenths(n); }
  std::optional<std::string> GetVariable(const std::string& name) override { return base_->GetVariable(name); }
  std::string ProgramDirectory() override { return base_->ProgramDirectory(); }
  int CodePage() override { return base_->CodePage(); }
  std::optional<std::string> HostPath(const std::string& name) override { return base_->HostPath(name); }

 protected:
  Env* base() const { return base_; }

 private:
  Env* base_;
};

}  // namespace po::test
