#include "engine/session/profile_record.h"

#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/files/page_table.h"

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

dBProfile::dBProfile(PageTable& file) : file_(file), current_(head()) {}

DBP dBProfile::head() const { return file_.ReadLong(header::kProfileChain); }

std::uint32_t dBProfile::WalkLimit() const { return file_.Length() / profile::kData + 1; }

bool dBProfile::ReadLink(DBP record, bool is_head, int* type, DBP* next) {
  std::uint8_t link[profile::kData];
  DBP place = is_head ? record + profile::kHeadNext : record;
  if (!ReadRecord(file_, place, sizeof link, link)) return false;
  *next = LoadLe32(link + profile::kNext);
  *type = LoadLe16(link + profile::kType);
  return true;
}

bool dBProfile::Seek(int type) {
  DBP first = head();
  if (type == 0) {
    if (first == 0) return false;
    current_ = first;
    on_head_ = true;
    return true;
  }
  DBP start = current_;
  if (start == 0) return false;
  DBP record = start;
  bool is_head = on_head_;
  for (std::uint32_t steps = WalkLimit(); steps > 0; --steps) {
    int record_type = 0;
    DBP next = 0;
    if (!ReadLink(record, is_head, &record_type, &next)) return false;
    if (record_type == type) {
      current_ = record;
      on_head_ = is_head;
      return true;
    }
    if (next == 0) {
      next = first;  // wrap round to the head
    }
    if (next == start || next == 0) return false;
    record = next;
    is_head = record == first;
  }
  return false;
}

DBP dBProfile::DataPlace() const {
  if (current_ == 0) return 0;
  return on_head_ ? current_ : current_ + profile::kData;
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
