#pragma once
// What the item filters ask of the DOS files they move content to and
// from: free space before anything is written, and a file created for
// writing that collects its bytes in 512-byte pieces.

#include <array>
#include <cstdint>
#include <string>

#include "engine/files/file.h"

namespace po {

// DOS open mode: read only, deny none.
inline constexpr std::uint16_t kReadShared = 0x40;

// True when the drive that holds `name` has at least `bytes` free.
bool HasRoomFor(Session* session, const std::string& name, std::uint64_t bytes);
// The same for the current drive, where composed streams live: asked for
// by a name without a drive letter in the work directory.
bool WorkDriveHasRoomFor(Session* session, std::uint64_t bytes);

// A DOS file written through a 512-byte buffer. Every failed write is
// remembered; Finish writes the rest and closes.
class BufferedOutput {
 public:
  BufferedOutput(Session* session, const std::string& name) : file_(session, name) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;
  ~BufferedOutput() { file_.Close(); }

  // Creates (empties) the file.
  bool Create() { return ok_ = file_.Create(); }
  bool Put(std::uint8_t byte);
  // Writes n bytes at once (after what is buffered).
  bool PutAll(const void* bytes, std::uint32_t n);
  // Writes what is buffered and closes; true when every byte went out.
  bool Finish();
  File& file() { return file_; }

 private:
  bool Drain();

  File file_;
  std::array<std::uint8_t, 512> buffer_{};
  std::uint32_t fill_ = 0;
  bool ok_ = false;
};

}  // namespace po
