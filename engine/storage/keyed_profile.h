#pragma once
// The chain of typed profile records and its walk. A file's profile
// records form a chain from its header field at 70: the head record holds
// its 54 data bytes first and its link header after them (next link at
// +54, type word at +58, four bytes the engine does not use); every later
// record starts with its link header (next link at +0, 0 for the last;
// type word at +4; four unused bytes) and has its data at +10.
//
// The keyed look-up: a key is 0x20000000 | (1 << type): the record type is
// the highest set bit among the key's low 28 bits.

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

namespace profile {
inline constexpr std::size_t kHeadDataSize = 54;
inline constexpr std::size_t kHeadNext = 54;
inline constexpr std::size_t kHeadType = 58;
inline constexpr std::size_t kHeadSize = 64;
inline constexpr std::size_t kNext = 0;
inline constexpr std::size_t kType = 4;
inline constexpr std::size_t kData = 10;
}  // namespace profile

// A record of the chain, and whether it is the head (whose link header
// follows its data).
struct ProfilePlace {
  DBP record = 0;
  bool is_head = true;
  DBP Data() const { return is_head ? record : record + static_cast<DBP>(profile::kData); }
};

enum class ProfileSearch { kFound, kNone, kDamaged };

// Searches the chain for a record of `type`: from `start` to the last
// record, then on from the head up to `start`. kDamaged when a link header
// cannot lie where the chain says, a link leads back to `start`, or the
// walk passes more records than the file can hold.
ProfileSearch SearchProfileChain(RecordStore& file, ProfilePlace start, int type, ProfilePlace* found);

inline constexpr std::uint32_t kExchangeDefaultsKey = 0x20000002;  // type 1, 16 bytes
inline constexpr std::uint32_t kLoginPolicyKey = 0x20000004;       // type 2, 18 bytes
inline constexpr std::uint32_t kMessageOptionsKey = 0x20000008;    // type 3, 14 bytes

// The record type a key names; -1 when its low 28 bits are 0.
int ProfileTypeOfKey(std::uint32_t key);

// DBP of the data of the first record of the key's type (the head record
// first, then the chain in order), or 0 when there is none. A link that
// names no record inside the file is fatal -27.
DBP FindKeyedProfile(std::uint32_t key, RecordStore& file);

// Copies `size` bytes of that data into `buffer`, or zero-fills the buffer
// when there is no such record.
void ReadKeyedProfile(std::uint32_t key, void* buffer, std::size_t size, RecordStore& file);

}  // namespace po
