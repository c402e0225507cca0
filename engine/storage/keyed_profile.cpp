/*
 * Profiles are found by type on a chain that starts at a header field, the type being derived from
 * a key. The chain search reports damage to its caller; the keyed look-up starts it at the head
 * and makes damage fatal. Reading by key then copies the data, or fills the buffer with zeros when
 * there is no profile.
 */
#include "engine/storage/keyed_profile.h"

#include <bit>
#include <cstring>

#include "engine/storage/allocator.h"
#include "engine/files/db_header.h"
#include "engine/storage/record_store.h"
#include "engine/storage/stored_area.h"

namespace po {
namespace {

constexpr std::uint32_t kTypeBits = 0x0FFFFFFF;

}  // namespace

// The type is the highest set bit among the low 28: key 0x30000005 leaves 5, which gives type 2.
// With none of those bits set the result is -1.
int ProfileTypeOfKey(std::uint32_t key) { return std::bit_width(key & kTypeBits) - 1; }

ProfileSearch SearchProfileChain(RecordStore& file, ProfilePlace start, int type, ProfilePlace* found) {
  const DBP first = file.ReadLong(header::kProfileChain);
  ChainGuard guard(file, profile::kData);
  for (ProfilePlace at = start;;) {
    // The guard ends loops that never come back to the start.
    if (!guard.Step()) return ProfileSearch::kDamaged;
    const DBP link = at.is_head ? at.record + static_cast<DBP>(profile::kHeadNext) : at.record;
    if (!StoredAreaIsSound(file, link, profile::kData)) return ProfileSearch::kDamaged;
    if (file.ReadWord(link + profile::kType) == type) {
      *found = at;
      return ProfileSearch::kFound;
    }
    DBP next = file.ReadLong(link + profile::kNext);
    if (next == start.record) return ProfileSearch::kDamaged;  // a loop
    if (next == 0) {
      // A search begun mid-chain still has the records before its start to visit; one begun at the
      // head is finished.
      next = first;  // on from the head
      if (next == start.record || next == 0) return ProfileSearch::kNone;
    }
    at = ProfilePlace{next, next == first};
  }
}

DBP FindKeyedProfile(std::uint32_t key, RecordStore& file) {
  const int type = ProfileTypeOfKey(key);
  const DBP head = file.ReadLong(header::kProfileChain);
  if (type < 0 || head == 0) return 0;
  CheckStoredArea(file, head, profile::kHeadSize);
  ProfilePlace found;
  const ProfileSearch search = SearchProfileChain(file, ProfilePlace{head, true}, type, &found);
  if (search == ProfileSearch::kDamaged) file.Fail(err::kBadRecordId);
  return search == ProfileSearch::kFound ? found.Data() : 0;
}

void ReadKeyedProfile(std::uint32_t key, void* buffer, std::size_t size, RecordStore& file) {
  const DBP data = FindKeyedProfile(key, file);
  if (data == 0) {
    std::memset(buffer, 0, size);
    return;
  }
  // Tested at full width, before the cast below could shorten a huge size.
  if (size > kLargestArea) file.Fail(err::kBadRecordId);
  CheckStoredArea(file, data, static_cast<std::uint32_t>(size));
  file.ReadBytes(data, buffer, size);
}

}  // namespace po
