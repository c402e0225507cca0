/*
 * Checks free space on a drive and collects output in a 512-byte buffer, where one failed write
 * makes each later Put and PutAll return false.
 */
#include "messages/streams/dos_files.h"

namespace po {

bool HasRoomFor(Session* session, const std::string& name, std::uint64_t bytes) {
  File file(session, name);
  return file.DiskFree() >= bytes;
}

bool WorkDriveHasRoomFor(Session* session, std::uint64_t bytes) {
  return HasRoomFor(session, File::WorkDirectory() + "\\DUMMY", bytes);
}

bool BufferedOutput::Drain() {
  if (fill_ == 0) return ok_;
  if (ok_ && file_.Write(buffer_.data(), fill_) != fill_) ok_ = false;
  // Cleared even when the write failed, so fill_ is 0 again before another byte can be stored.
  fill_ = 0;
  return ok_;
}

bool BufferedOutput::Put(std::uint8_t byte) {
  if (!ok_) return false;
  buffer_[fill_++] = byte;
  return fill_ < buffer_.size() || Drain();
}

bool BufferedOutput::PutAll(const void* bytes, std::uint32_t n) {
  if (!Drain() || n == 0) return ok_;
  if (file_.Write(bytes, n) != n) ok_ = false;
  return ok_;
}

bool BufferedOutput::Finish() {
  Drain();
  if (!file_.Close()) ok_ = false;
  return ok_;
}

}  // namespace po
