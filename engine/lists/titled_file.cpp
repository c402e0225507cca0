/*
 * Turns the raw page transfers of a derived class into checked reads and writes of little-endian
 * numbers and text. Each transfer passes Holds before Read or Write is called, and a refusal goes
 * to Damaged, which does not return. Holds and WalkBound share known_end_, a remembered copy of
 * the end pointer.
 */
#include "engine/lists/titled_file.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/record_file.h"
#include "engine/files/db_page.h"
#include "engine/base/engine_error.h"
#include "engine/session/session.h"

namespace po {

// Tries the remembered end first, then the end pointer without a refresh, and only then one read
// afresh, so the disk is consulted only for places that seem to lie past the end.
bool TitledFile::Holds(DBP at, std::size_t n) {
  if (!DbPage::FitsInPage(at, n)) return false;
  // Added in 64 bits, so a damaged DBP near the 32-bit limit cannot wrap round to a small end.
  const std::uint64_t end = static_cast<std::uint64_t>(at) + n;
  if (end <= known_end_) return true;
  known_end_ = ReadEndPointer(false);
  if (end <= known_end_) return true;
  known_end_ = ReadEndPointer(true);
  return end <= known_end_;
}

bool TitledFile::IsRecordPlace(DBP id, std::size_t size) {
  return id >= kFirstRecordPlace && id % 2 == 0 && Holds(id, size);
}

std::uint32_t TitledFile::WalkBound(std::size_t spacing) {
  // Room for the records an update in progress has placed past the file's
  // length in pages it has not written yet.
  constexpr std::uint64_t kUpdateRoom = 64 * DbPage::kSize;
  known_end_ = ReadEndPointer(false);
  std::uint64_t limit = known_end_;
  if (RecordFile* stored = file(); stored != nullptr) {
    limit = std::min(limit, std::uint64_t{stored->CurrentLength()} + kUpdateRoom);
  }
  // The extra one covers the remainder of the division: 100 bytes at a spacing of 34 give 2 + 1 =
  // 3 steps.
  return static_cast<std::uint32_t>(limit / spacing + 1);
}

void TitledFile::Damaged() const { Session::Fail(session_, err::kBadRecordId); }

void TitledFile::ReadBytes(DBP at, std::uint8_t* out, std::size_t n) {
  if (!Holds(at, n)) Damaged();
  Read(at, out, n);
}

std::uint32_t TitledFile::ReadLong(DBP at) {
  std::uint8_t bytes[4];
  ReadBytes(at, bytes, sizeof bytes);
  return LoadLe32(bytes);
}

std::uint16_t TitledFile::ReadWord(DBP at) {
  std::uint8_t bytes[2];
  ReadBytes(at, bytes, sizeof bytes);
  return LoadLe16(bytes);
}

std::string TitledFile::ReadText(DBP at, std::size_t length) {
  std::string text(length, '\0');
  // An empty text is given without checking its place, which may then be 0.
  if (length != 0) ReadBytes(at, reinterpret_cast<std::uint8_t*>(text.data()), length);
  return text;
}

void TitledFile::WriteLong(DBP at, std::uint32_t value) {
  std::uint8_t bytes[4];
  StoreLe32(bytes, value);
  if (!Holds(at, sizeof bytes)) Damaged();
  Write(at, bytes, sizeof bytes);
}

void TitledFile::WriteWord(DBP at, std::uint16_t value) {
  std::uint8_t bytes[2];
  StoreLe16(bytes, value);
  if (!Holds(at, sizeof bytes)) Damaged();
  Write(at, bytes, sizeof bytes);
}

}  // namespace po
