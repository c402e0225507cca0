#pragma once
// The keyed look-up of profile records. A file's profile records form a
// chain from its header field at 70: the head record holds its 54 data
// bytes first and its link header after them (next link at +54, type word
// at +58); every later record starts with its link header (next link at
// +0, type word at +4, four bytes more) and has its data at +10.
//
// A key is 0x20000000 | (1 << type): the record type is the highest set
// bit among the key's low 28 bits.

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

class RecordStore;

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
