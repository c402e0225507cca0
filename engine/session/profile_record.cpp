/*
 * Keeps a cursor on one record of a file's profile chain and copies data bytes at that record.
 * Seek moves the cursor, and ReadData and WriteData both get their address from DataPlace, so the
 * last successful Seek decides which bytes they touch.
 */
#include "engine/session/profile_record.h"

#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/files/page_table.h"
#include "engine/storage/page_table_store.h"

namespace po {

std::size_t profile::DataSize(int type) {
  switch (type) {
    case 0: return kHeadDataSize;
    case 1: return 16;
    case 2: return 18;
    case 3: return 14;
    case 4: return 16;
    case 5: return 24;
    default: return 0;
  }
}

// head() reads through file_, so file_ must stay declared before current_.
dBProfile::dBProfile(PageTable& file) : file_(file), current_(head()) {}

DBP dBProfile::head() const { return file_.ReadLong(header::kProfileChain); }

bool dBProfile::Seek(int type) {
  // Type 0 rereads the header, so it also works when current_ is still 0; the other types need a
  // current record to start from.
  if (type == 0) {
    const DBP first = head();
    if (first == 0) return false;
    current_ = first;
    on_head_ = true;
    return true;
  }
  if (current_ == 0) return false;
  PageTableStore store(file_);
  ProfilePlace found;
  if (SearchProfileChain(store, ProfilePlace{current_, on_head_}, type, &found) != ProfileSearch::kFound) return false;
  // Both halves of the cursor change together and only after a hit, because DataPlace computes the
  // address from the pair.
  current_ = found.record;
  on_head_ = found.is_head;
  return true;
}

DBP dBProfile::DataPlace() const {
  if (current_ == 0) return 0;
  return ProfilePlace{current_, on_head_}.Data();
}

bool dBProfile::ReadData(std::uint8_t* out, std::size_t n) {
  DBP place = DataPlace();
  return place != 0 && ReadRecord(file_, place, n, out);
}

bool dBProfile::WriteData(const std::uint8_t* in, std::size_t n) {
  DBP place = DataPlace();
  return place != 0 && WriteRecord(file_, place, n, in);
}

}  // namespace po
