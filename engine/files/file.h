#pragma once
// The engine's one door to the operating system's files. Files open shared
// (deny-none) so that other stations can use them at the same time. Reads
// blocked by another station's lock, seeks and byte-range locks are retried
// (one try, then up to 200 more, a tenth of a second apart); a seek or lock
// that keeps failing, and any failed unlock, is fatal through the owner's
// Session::Fail. Other failures are reported as 0 and left to the caller.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/root.h"
#include "platform/env.h"

namespace po {

class Session;
class String;

// Tries after the first one before a retried operation gives up.
inline constexpr int kFileRetries = 200;
// Byte-range locks always cover one page.
inline constexpr std::uint32_t kLockLength = 512;

class File : public Root {
 public:
  explicit File(Session* owner);
  // A name longer than MaxFileNameLength() is not kept: the file then has
  // no usable name and every open or create fails.
  File(Session* owner, const std::string& name);
  File(Session* owner, const String& name);
  File(const File& other);
  File& operator=(const File&) = delete;
  // Does not close the handle: a derived class or the owner closes first.
  ~File() override;

  // Closes the file when open. True when closed or already closed.
  virtual bool Close();
  // Makes buffered data reach the disk, so that the next read sees what
  // other stations wrote.
  virtual void Flush();
  // Bytes read (short at the end of the file); 0 for n = 0, on an error,
  // or when another station's lock outlasts the retries.
  virtual std::uint32_t Read(void* buffer, std::uint32_t n);
  // The same at `offset`, with the same retries, not deciphered; the file
  // position afterwards is not said.
  std::uint32_t ReadAt(std::uint32_t offset, void* buffer, std::uint32_t n);
  // The same for a range no other station's lock can cover (see
  // Env::ReadAtUnlockedRange): no lock is tested for.
  std::uint32_t ReadAtUnlockedRange(std::uint32_t offset, void* buffer, std::uint32_t n);
  // Bytes written; 0 on an error. Not retried.
  virtual std::uint32_t Write(const void* buffer, std::uint32_t n);
  // Splits the name after its last ':' or '\' (the directory part keeps
  // the separator). Returns 0.
  virtual int SplitPath(std::string* directory, std::string* name) const;

  const std::string& Name() const { return name_; }
  // Closes the file first when it is open. True on success.
  bool Open(std::uint16_t mode);
  // Creates or truncates the file (a new name replaces the old one when
  // given). Does not close a handle that is still open.
  bool Create(const std::string* new_name = nullptr);
  // Creates the file only when no file of its name exists: an existing
  // one is never touched, and the create fails with DOS error 80 kept.
  bool CreateNew();
  // The same for a scratch file of this user alone (Env::CreatePrivateNew:
  // mode 0600, never through a symbolic link).
  bool CreatePrivateNew();
  // From now on Open refuses a symbolic link and anything but a plain file
  // (Env::OpenUnlinked): for a file whose name a user gave.
  void RefuseLinks() { links_refused_ = true; }
  // Cuts the open file to `length` bytes; false with the DOS error kept.
  bool Truncate(std::uint32_t length);
  // Fatal -19 when the seek keeps failing.
  bool Seek(std::int32_t offset, SeekOrigin origin = SeekOrigin::kStart);
  // The position and the length of the open file (0 when it is not open).
  // Both are asked of the system as a seek is, retried as a seek is, and
  // fatal -19 when the answer keeps failing: a position or length taken as
  // 0 would put a read or a write at the start of the file.
  std::uint32_t Tell();
  std::uint32_t Length();
  // Waits a tenth of a second, then flushes.
  void Wait();
  // Locks 512 bytes at `offset`; fatal -20 when the lock keeps failing.
  bool Lock(std::uint32_t offset);
  // Unlocks 512 bytes at `offset`; fatal -21 when that fails.
  bool Unlock(std::uint32_t offset);
  // Deletes the file by name; false with the DOS error kept.
  bool Delete();
  // Closes the file (false when that fails) and takes the new name.
  bool SetName(const std::string& name);
  void SetNameText(const std::string& name);
  // Free bytes on the disk that holds the file named (on its drive when the
  // name has a drive letter); 0 for a drive that does not exist.
  std::uint32_t DiskFree();
  bool HasFreeSpace() { return DiskFree() >= 512; }
  // Notes the file's modification time; HasChanged compares and notes.
  void NoteTime();
  bool HasChanged();
  static std::string WorkDirectory() { return "."; }
  // The network sharing test on this file: true when it passes or when
  // the file does not exist.
  bool TestSharing();

  bool IsOpen() const { return handle_ != kNoHandle; }
  std::uint16_t last_error() const { return last_error_; }
  std::uint16_t open_mode() const { return open_mode_; }
  Session* owner() const { return owner_; }
  FileHandle handle() const { return handle_; }

 protected:
  // Forgets the last DOS error, so that an operation made of several calls
  // reports only an error it met itself.
  void ForgetLastError() { last_error_ = 0; }

 private:
  void TakeName(const std::string& name);
  // Runs one create call of the Env and keeps its handle or its error.
  bool TakeCreated(const std::function<DosError(FileHandle*)>& create);
  // ReadAt with its retries, with or without the test for others' locks.
  std::uint32_t ReadAtRetried(std::uint32_t offset, void* buffer, std::uint32_t n, bool unlocked_range);
  // Tell and Length: the value `ask` answers for the open handle.
  std::uint32_t AskOpenFile(const std::function<DosError(std::uint32_t*)>& ask);

  std::uint16_t word_a_ = 0;
  std::uint32_t word_b_ = 0;
  std::string name_;
  bool name_usable_ = false;
  std::uint64_t modification_time_ = 0;
  std::uint16_t last_error_ = 0;
  Session* owner_ = nullptr;
  std::uint16_t open_mode_ = 0;
  FileHandle handle_ = kNoHandle;
  bool links_refused_ = false;
};

}  // namespace po
