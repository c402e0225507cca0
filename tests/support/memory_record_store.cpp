/*
 * Keeps a database file as one byte vector with the end pointer in its first four bytes. Writes
 * made through the store interface pass through Writable, which insists on an open update, grows
 * the image and counts the bytes. They change the image at once, so EndUpdate has nothing to
 * commit and Fail undoes nothing.
 */
#include "tests/support/memory_record_store.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"

namespace po::test {

MemoryRecordStore::MemoryRecordStore(std::uint32_t end) : image_(1024, 0) { SetEnd(end); }

std::uint32_t MemoryRecordStore::ReadLong(DBP at) {
  std::uint8_t bytes[4];
  ReadBytes(at, bytes, sizeof bytes);
  return LoadLe32(bytes);
}

std::uint16_t MemoryRecordStore::ReadWord(DBP at) {
  std::uint8_t bytes[2];
  ReadBytes(at, bytes, sizeof bytes);
  return LoadLe16(bytes);
}

void MemoryRecordStore::WriteLong(DBP at, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  WriteBytes(at, bytes, sizeof bytes);
}

void MemoryRecordStore::WriteWord(DBP at, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreLe16(bytes, value);
  WriteBytes(at, bytes, sizeof bytes);
}

void MemoryRecordStore::ReadBytes(DBP at, void* out, std::size_t n) {
  auto* to = static_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < n; ++i) {
    // Added in 64 bits, so an address near the top of the 32-bit range reads as 0 instead of
    // wrapping round to the header.
    const std::uint64_t place = std::uint64_t{at} + i;
    to[i] = place < image_.size() ? image_[place] : 0;
  }
}

// The pointer holds only until the image next grows, which may move its bytes, so callers use it
// at once.
std::uint8_t* MemoryRecordStore::Writable(DBP at, std::size_t n) {
  if (!in_update_) Fail(err::kBadRecordId);
  if (image_.size() < std::uint64_t{at} + n) image_.resize(std::uint64_t{at} + n, 0);
  bytes_written_ += n;
  return image_.data() + at;
}

void MemoryRecordStore::WriteBytes(DBP at, const void* in, std::size_t n) {
  std::memcpy(Writable(at, n), in, n);
}

void MemoryRecordStore::ZeroBytes(DBP at, std::size_t n) { std::memset(Writable(at, n), 0, n); }

void MemoryRecordStore::BeginUpdate() {
  if (in_update_) Fail(err::kUpdateBegunTwice);
  in_update_ = true;
  ++updates_;
}

void MemoryRecordStore::EndUpdate() {
  if (!in_update_) Fail(err::kUpdateEndedTwice);
  in_update_ = false;
}

void MemoryRecordStore::Fail(EngineError code) {
  // Closed before the throw, so a test that catches the error can begin another update.
  in_update_ = false;
  RaiseFatal(code);
}

void MemoryRecordStore::PutLong(DBP at, std::uint32_t value) {
  if (image_.size() < std::uint64_t{at} + 4) image_.resize(std::uint64_t{at} + 4, 0);
  StoreLe32(image_.data() + at, value);
}

std::uint32_t MemoryRecordStore::PeekLong(DBP at) const {
  if (image_.size() < std::uint64_t{at} + 4) return 0;
  return LoadLe32(image_.data() + at);
}

}  // namespace po::test
