#include "archiver/storage/space_allocation.h"

#include <cstring>

#include "archiver/files/fatal_end.h"

namespace po::archiver {
namespace {

constexpr std::uint64_t kFileLimit = 0x80000000u;
constexpr std::uint32_t kKeyBlockPage = 512;
constexpr std::uint32_t kFirstRecordPage = 1024;

// Moves the end pointer past the new item and returns the item's DBP.
Dbp TakeAtEnd(DbFileObject& file, std::uint32_t size) {
  // No item larger than a page's room can ever be placed.
  if (size > kLargestItem) EndProgram("Database file too large.\n", 1);
  for (;;) {
    std::uint64_t new_end = std::uint64_t{ReadDbLong(file, 0)} + size;
    if (new_end >= kFileLimit) EndProgram("Database file too large.\n", 1);
    const std::uint32_t in_page = static_cast<std::uint32_t>(new_end % kPageBytes);
    if (in_page >= size) {
      WriteDbLong(file, 0, static_cast<std::uint32_t>(new_end));
      return static_cast<Dbp>(new_end - size);
    }
    // It would cross or end on the boundary: start again from there.
    new_end -= in_page;
    if (new_end == kKeyBlockPage) new_end = kFirstRecordPage;
    WriteDbLong(file, 0, static_cast<std::uint32_t>(new_end));
  }
}

}  // namespace

Dbp AllocateDbSpace(DbFileObject& file, Dbp link, std::uint32_t size) {
  const Dbp item = TakeAtEnd(file, size);
  if (size != 0) std::memset(MapDbOffsetForWrite(file, item, size), 0, size);
  if (link != 0) WriteDbLong(file, link, item);
  return item;
}

Dbp AppendDbBlob(DbFileObject& file, std::uint32_t size, const void* data) {
  const Dbp item = TakeAtEnd(file, size + (size & 1u));
  if (size != 0) std::memcpy(MapDbOffsetForWrite(file, item, size), data, size);
  return item;
}

}  // namespace po::archiver
