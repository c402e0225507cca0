/*
 * Walks a linked chain of typed records, one match a call, and resumes from the cursor the caller
 * keeps between calls.
 */
#include "archiver/storage/profile_records.h"

#include "archiver/storage/index_tables.h"

namespace po::archiver {
namespace {

constexpr Dbp kHeadNext = 54;
constexpr Dbp kHeadType = 58;
constexpr Dbp kLaterType = 4;
constexpr Dbp kLaterData = 10;

}  // namespace

Dbp FindProfileRecord(DbFileObject& file, std::uint16_t type, Dbp& cursor) {
  const Dbp head = ReadDbLong(file, kProfileHeadLink);
  Dbp record = head;
  bool is_head = true;
  if (cursor != 0) {
    // Resumes at the link behind the cursor, so the same record is not found twice; the head keeps
    // that link at +54, later records at +0.
    record = ReadDbLong(file, cursor == head ? cursor + kHeadNext : cursor);
    is_head = false;
  }
  WalkGuard guard(file, kLaterData);
  while (record != 0) {
    if (is_head) {
      if (ReadDbWord(file, record + kHeadType) == type) return cursor = record;
      record = ReadDbLong(file, record + kHeadNext);
    } else {
      if (ReadDbWord(file, record + kLaterType) == type) {
        cursor = record;
        return record + kLaterData;
      }
      record = ReadDbLong(file, record);
    }
    is_head = false;
    guard.Step();
  }
  cursor = 0;
  return 0;
}

}  // namespace po::archiver
