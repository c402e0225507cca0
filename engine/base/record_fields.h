#pragma once
// A table-driven little-endian codec for records with fields at fixed
// offsets: each record kind lists its 16- and 32-bit fields once, and
// decoding and encoding walk the same lists.

#include <cstddef>
#include <cstdint>

#include "engine/base/byte_order.h"

namespace po {

template <typename Record, typename T>
struct Field {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  std::size_t offset;
  T Record::*member;
};

template <typename Record, typename T, std::size_t N>
void DecodeTable(Record& record, const std::uint8_t* bytes, const Field<Record, T> (&fields)[N]) {
  for (const auto& f : fields) {
    if constexpr (sizeof(T) == 2) {
      record.*f.member = static_cast<T>(LoadLe16(bytes + f.offset));
    } else {
      record.*f.member = static_cast<T>(LoadLe32(bytes + f.offset));
    }
  }
}

template <typename Record, typename T, std::size_t N>
void EncodeTable(const Record& record, std::uint8_t* bytes, const Field<Record, T> (&fields)[N]) {
  for (const auto& f : fields) {
    if constexpr (sizeof(T) == 2) {
      StoreLe16(bytes + f.offset, static_cast<std::uint16_t>(record.*f.member));
    } else {
      StoreLe32(bytes + f.offset, static_cast<std::uint32_t>(record.*f.member));
    }
  }
}

// Decodes (encodes) the fields of every table given.
template <typename Record, typename... Tables>
void DecodeFields(Record& record, const std::uint8_t* bytes, const Tables&... tables) {
  (DecodeTable(record, bytes, tables), ...);
}

template <typename Record, typename... Tables>
void EncodeFields(const Record& record, std::uint8_t* bytes, const Tables&... tables) {
  (EncodeTable(record, bytes, tables), ...);
}

}  // namespace po
