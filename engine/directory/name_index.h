#pragma once
// The hashed name index of the directory: a two-level table of 8-byte
// buckets rooted at dirvault header 114, with the bucket count at header
// 112. Bucket b (1-based) is {long root link of its own two-level table
// of 6-byte slots; long number of slots used}; a slot is {word name hash;
// long entry DBP, 0 for a freed slot}. An entry lives in bucket
// (hash mod bucket count) + 1, the hash being NameHash of the entry's name
// in the first-last form, taken as an unsigned 16-bit value.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/dbp.h"
#include "engine/directory/directory_name.h"

namespace po {

class PageTable;

namespace name_index {
inline constexpr std::size_t kBucketSize = 8;
inline constexpr std::size_t kSlotSize = 6;
// Offsets inside a bucket and a slot.
inline constexpr std::size_t kBucketRoot = 0;
inline constexpr std::size_t kBucketUsed = 4;
inline constexpr std::size_t kSlotHash = 0;
inline constexpr std::size_t kSlotEntry = 2;

// The 1-based bucket of a hash; the count must not be 0.
inline std::int32_t BucketOf(std::uint16_t hash, std::uint16_t bucket_count) {
  return static_cast<std::int32_t>(hash % bucket_count) + 1;
}
}  // namespace name_index

// The hash key of a stored name: its first-last form.
std::uint16_t NameIndexHash(const StoredName& name);

// The entry whose stored name matches `name` (either name order, case
// ignored), found through the name index; 0 when none. Names of
// kNameKeyLimit bytes or more find nothing; so does an index whose bucket
// count is 0.
DBP LookupName(PageTable& dirvault, const StoredName& name);

}  // namespace po
