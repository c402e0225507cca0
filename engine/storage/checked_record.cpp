/*
 * Reads and writes pass one placement test before the page table is asked for the bytes, so a
 * refused record leaves the output or the file as it was. Text reading rests on byte reading and
 * cuts the result at its first zero.
 */
#include "engine/storage/checked_record.h"

#include <cstring>

#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"
#include "engine/storage/stored_area.h"

namespace po {
namespace {

// An area the allocator could have handed out, below the end pointer.
bool MayHoldRecord(PageTable& file, DBP dbp, std::size_t size) {
  PageTableStore store(file);
  return size > 0 && StoredAreaIsSound(store, dbp, static_cast<std::uint32_t>(size));
}

}  // namespace

bool ReadRecord(PageTable& file, DBP dbp, std::size_t size, std::uint8_t* out) {
  if (!MayHoldRecord(file, dbp, size)) return false;
  std::memcpy(out, file.GetRecordForRead(dbp, size), size);
  return true;
}

bool WriteRecord(PageTable& file, DBP dbp, std::size_t size, const std::uint8_t* in) {
  if (!MayHoldRecord(file, dbp, size)) return false;
  std::memcpy(file.GetRecordForWrite(dbp, size), in, size);
  return true;
}

std::optional<std::string> ReadStoredBytes(PageTable& file, DBP dbp, std::size_t length) {
  if (!MayHoldRecord(file, dbp, length)) return std::nullopt;
  const auto* p = file.GetRecordForRead(dbp, length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

std::string ReadStoredText(PageTable& file, DBP dbp, std::size_t length) {
  std::optional<std::string> bytes = ReadStoredBytes(file, dbp, length);
  // A refused place and an empty text look alike here; callers that must tell them apart need
  // ReadStoredBytes.
  if (!bytes) return {};
  // With no zero stored, find gives npos and substr keeps the whole length.
  return bytes->substr(0, bytes->find('\0'));
}

}  // namespace po
