#pragma once
// The post office file's look-ups by number: a user number to the DBP of
// its DirectoryEntry, a message slot to its offset in the message
// database. Numbers above 2048 try the three-level table under the
// PostOfficeRecord first, when its limit is not 0; then the two-level
// table of the header.

#include <cstdint>

#include "archiver/files/db_file_object.h"
#include "archiver/storage/index_tables.h"

namespace po::archiver {

// 0 when the number has no entry, also for numbers of 0 or below (a link
// another station deleted meanwhile).
Dbp EntryByNumber(DbFileObject& dirvault, std::int32_t user_number);
// -1 when the slot has no entry, also for slots of 0 or below.
std::int32_t MessagePosition(DbFileObject& dirvault, std::int32_t slot);

// MessagePosition for many slots in one pass (see TwoLevelTableReader).
class MessagePositions {
 public:
  explicit MessagePositions(DbFileObject& dirvault);
  std::int32_t Position(std::int32_t slot);

 private:
  DbFileObject& dirvault_;
  TwoLevelTableReader table_;
};

}  // namespace po::archiver
