#include "engine/storage/stored_area.h"

#include "engine/files/db_header.h"
#include "engine/storage/record_store.h"

namespace po {

bool AreaShapeIsSound(DBP at, std::uint32_t size) {
  return at >= kFirstRecordByte && at % 2 == 0 && DbPage::FitsInPage(at, size);
}

bool StoredAreaIsSound(DBP at, std::uint32_t size, std::uint32_t end) {
  return AreaShapeIsSound(at, size) && at + size <= end;
}

bool StoredAreaIsSound(RecordStore& store, DBP at, std::uint32_t size) {
  if (!AreaShapeIsSound(at, size)) return false;
  if (at + size <= store.ReadLong(header::kEndPointer)) return true;
  // Inside an update the header is the file's current state. Outside one,
  // a read at a DBP beyond the cached end makes the paged file load its
  // header again; a word is the most that is sure to lie inside the page.
  if (store.InUpdate()) return false;
  store.ReadWord(at);
  return at + size <= store.ReadLong(header::kEndPointer);
}

void CheckStoredArea(RecordStore& store, DBP at, std::uint32_t size) {
  if (!StoredAreaIsSound(store, at, size)) store.Fail(err::kBadRecordId);
}

ChainGuard::ChainGuard(RecordStore& store, std::uint32_t record_size)
    : limit_(store.ReadLong(header::kEndPointer) / (record_size == 0 ? 1 : record_size) + 1) {}

bool ChainGuard::Step() { return ++steps_ <= limit_; }

}  // namespace po
