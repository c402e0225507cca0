#pragma once
// The 22-byte location record of a directory entry: where a remote name is
// reached, or which entry an alias names. Allocated zeroed when first
// needed.
//
//   0  address length with its zero, 0 for no address text (16-bit)
//   2  the address text, 0 for none
//   6  user number of the linked entry (the alias's target, or the post
//      office through which the name is reached); 0 for none
//  10  the entry's own directory-exchange setting (16-bit)
//  12  ten zero bytes

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

struct LocationRecord {
  static constexpr std::size_t kSize = 22;

  std::uint16_t address_length = 0;
  DBP address = 0;
  std::int32_t linked_number = 0;
  std::uint16_t exchange_setting = 0;

  static LocationRecord Decode(const std::uint8_t* bytes);
  // Writes all 22 bytes, the reserved ones as zero.
  void Encode(std::uint8_t* bytes) const;

  bool IsLinked() const { return linked_number > 0; }
};

}  // namespace po
