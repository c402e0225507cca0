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
constexpr std::uint32_t kHeadNext = 54;
constexpr std::uint32_t kHeadType = 58;
constexpr std::uint32_t kHeadSize = 64;
constexpr std::uint32_t kLinkType = 4;
constexpr std::uint32_t kLinkHeaderSize = 10;

}  // namespace

int ProfileTypeOfKey(std::uint32_t key) { return std::bit_width(key & kTypeBits) - 1; }

DBP FindKeyedProfile(std::uint32_t key, RecordStore& file) {
  const int type = ProfileTypeOfKey(key);
  const DBP head = file.ReadLong(header::kProfileChain);
  if (type < 0 || head == 0) return 0;
  CheckStoredArea(file, head, kHeadSize);
  if (file.ReadWord(head + kHeadType) == type) return head;
  ChainGuard guard(file, kLinkHeaderSize);
  for (DBP record = file.ReadLong(head + kHeadNext); record != 0; record = file.ReadLong(record)) {
    if (!guard.Step()) file.Fail(err::kBadRecordId);
    CheckStoredArea(file, record, kLinkHeaderSize);
    if (file.ReadWord(record + kLinkType) == type) return record + kLinkHeaderSize;
  }
  return 0;
}

void ReadKeyedProfile(std::uint32_t key, void* buffer, std::size_t size, RecordStore& file) {
  const DBP data = FindKeyedProfile(key, file);
  if (data == 0) {
    std::memset(buffer, 0, size);
    return;
  }
  if (size > kLargestArea) file.Fail(err::kBadRecordId);
  CheckStoredArea(file, data, static_cast<std::uint32_t>(size));
  file.ReadBytes(data, buffer, size);
}

}  // namespace po
