#pragma once
// A table-driven little-endian codec for records with fields at fixed
// offsets: each record kind lists its 32-bit and 16-bit fields once, and
// decoding and encoding walk the same lists.

#include <cstddef>
#include <cstdint>

#include "engine/byte_order.h"

namespace po {

template <typename Record>
struct LongField {
  std::size_t offset;
  std::int32_t Record::*member;
};

template <typename Record>
struct WordField {
  std::size_t offset;
  std::uint16_t Record::*member;
};

template <typename Record, std::size_t NL, std::size_t NW>
void DecodeFields(Record& record, const std::uint8_t* bytes, const LongField<Record> (&longs)[NL],
                  const WordField<Record> (&words)[NW]) {
  for (const auto& f : longs) record.*f.member = LoadLeSigned32(bytes + f.offset);
  for (const auto& f : words) record.*f.member = LoadLe16(bytes + f.offset);
}

template <typename Record, std::size_t NL, std::size_t NW>
void EncodeFields(const Record& record, std::uint8_t* bytes, const LongField<Record> (&longs)[NL],
                  const WordField<Record> (&words)[NW]) {
  for (const auto& f : longs) StoreLe32(bytes + f.offset, static_cast<std::uint32_t>(record.*f.member));
  for (const auto& f : words) StoreLe16(bytes + f.offset, record.*f.member);
}

}  // namespace po
