/*
 * Relinks the records of dirvault's remote chain when their entry is renamed or deleted. Both
 * public calls first collect the positions of a user's records and then unlink them one by one;
 * Resort puts them back through Insert, while Remove lowers the count in the header. The records
 * are not moved on their pages, just linked differently. A link that does not hold together
 * reaches Damaged, which does not return.
 */
#include "engine/directory/dir_upkeep_remote_chain.h"

#include "engine/base/byte_order.h"
#include "engine/storage/checked_record.h"
#include "engine/files/db_header.h"
#include "engine/directory/dir_upkeep_chain.h"
#include "engine/directory/directory_lookup.h"
#include "engine/files/page_table.h"
#include "engine/session/session.h"

namespace po::upkeep {
namespace {

constexpr DBP kNext = 0;
constexpr DBP kFirstKey = 4;
constexpr DBP kUserNumber = 8;
constexpr DBP kClass = 19;
constexpr DBP kSecondKey = 20;
constexpr DBP kPrevious = 26;

// Classes 2 and above come first, then 0, then 1.
int ClassRank(std::uint8_t record_class) { return record_class >= 2 ? 0 : record_class == 0 ? 1 : 2; }

}  // namespace

// False for records equal in all four respects, so Insert puts a record behind its equals. Classes
// compare by rank: 5 has rank 0, 0 has rank 1 and 1 has rank 2, so 1 sorts after 0 and 0 after 5.
bool RemoteRecordSortsAfter(const RemoteChainRecord& a, const std::string& a_name, const RemoteChainRecord& b,
                            const std::string& b_name) {
  if (a.first_key != b.first_key) return a.first_key > b.first_key;
  if (a.second_key != b.second_key) return a.second_key > b.second_key;
  if (ClassRank(a.record_class) != ClassRank(b.record_class)) return ClassRank(a.record_class) > ClassRank(b.record_class);
  return NameSortsBefore(b_name, a_name);
}

// The entry must already have its new name, since Insert reads the name from the directory.
void RemoteChain::Resort(std::int32_t user_number) {
  for (DBP at : RecordsOf(user_number)) {
    Unlink(at);
    Insert(at);
  }
}

void RemoteChain::Remove(std::int32_t user_number) {
  for (DBP at : RecordsOf(user_number)) {
    Unlink(at);
    const std::uint16_t count = dirvault_.ReadWord(header::kRemoteChainCount);
    if (count > 0) dirvault_.WriteWord(header::kRemoteChainCount, static_cast<std::uint16_t>(count - 1));
  }
}

// Positions are collected before any relinking, which would otherwise disturb the walk. The bound
// ends a loop: a length of 1024 gives 34 + 1 = 35, so 34 records pass and the 35th is fatal.
std::vector<DBP> RemoteChain::RecordsOf(std::int32_t user_number) {
  std::vector<DBP> found;
  std::uint32_t bound = dirvault_.Length() / RemoteChainRecord::kUsedSize + 1;
  for (DBP at = dirvault_.ReadLong(header::kFirstRemote); at != 0;) {
    if (--bound == 0) Damaged();
    const RemoteChainRecord record = Read(at);
    if (record.user_number == user_number) found.push_back(at);
    at = record.next;
  }
  return found;
}

RemoteChainRecord RemoteChain::Read(DBP at) {
  std::uint8_t bytes[RemoteChainRecord::kUsedSize];
  if (!ReadRecord(dirvault_, at, sizeof bytes, bytes)) Damaged();
  RemoteChainRecord record;
  record.next = LoadLe32(bytes + kNext);
  record.first_key = LoadLeSigned32(bytes + kFirstKey);
  record.user_number = LoadLeSigned32(bytes + kUserNumber);
  record.record_class = bytes[kClass];
  record.second_key = static_cast<std::int16_t>(LoadLe16(bytes + kSecondKey));
  record.previous = LoadLe32(bytes + kPrevious);
  return record;
}

std::string RemoteChain::EntryName(std::int32_t user_number) {
  std::optional<DirectoryEntry> entry = ReadEntry(dirvault_, EntryByNumber(dirvault_, user_number));
  if (!entry) return {};
  std::optional<StoredName> name = ReadEntryName(dirvault_, *entry);
  return name ? name->bytes() : std::string();
}

void RemoteChain::SetNext(DBP record, DBP next) {
  dirvault_.WriteLong(record == 0 ? header::kFirstRemote : record + kNext, next);
}

void RemoteChain::Unlink(DBP at) {
  const RemoteChainRecord record = Read(at);
  const DBP predecessor_next =
      record.previous == 0 ? dirvault_.ReadLong(header::kFirstRemote) : Read(record.previous).next;
  // Checked before the first write, so a record its predecessor does not point to is left as it
  // was.
  if (predecessor_next != at) Damaged();
  SetNext(record.previous, record.next);
  if (record.next != 0) {
    // Read for its check alone: an unreadable next record ends the operation before its back link
    // is written.
    Read(record.next);
    dirvault_.WriteLong(record.next + kPrevious, record.previous);
  }
}

void RemoteChain::Insert(DBP at) {
  const RemoteChainRecord record = Read(at);
  const std::string name = EntryName(record.user_number);
  DBP after = 0;
  std::uint32_t bound = dirvault_.Length() / RemoteChainRecord::kUsedSize + 1;
  for (DBP other = dirvault_.ReadLong(header::kFirstRemote); other != 0;) {
    if (--bound == 0) Damaged();
    const RemoteChainRecord candidate = Read(other);
    // With first keys 10, 20 and 30 in the chain and all else equal, a new 20 passes 10 and the
    // old 20 and stops at 30.
    if (RemoteRecordSortsAfter(candidate, EntryName(candidate.user_number), record, name)) break;
    after = other;
    other = candidate.next;
  }
  const DBP next = after == 0 ? dirvault_.ReadLong(header::kFirstRemote) : Read(after).next;
  dirvault_.WriteLong(at + kNext, next);
  dirvault_.WriteLong(at + kPrevious, after);
  SetNext(after, at);
  if (next != 0) dirvault_.WriteLong(next + kPrevious, at);
}

void RemoteChain::Damaged() { Session::Fail(dirvault_.session(), err::kBadRecordId); }

}  // namespace po::upkeep
