#pragma once
// The structured stored-text form and its conversion into DOS text.
//
// Stored text is a sequence of records: a 16-bit length L, high byte first,
// counting the whole record, a class byte, a type byte and L - 4 data
// bytes. The first record is the five bytes 00 05 E1 03 00. Records of class
// 0xE8 type 0x07 carry text, class 0xE1 type 0x06 ends it, all others are
// skipped. Inside a text record 0x2B starts a control sequence (0x2B, a
// class byte, a length byte K, K - 1 more bytes) that is skipped; bytes
// below 0x40 are controls (line ends, tabs, form feeds, else dropped); the
// rest are characters translated through a fixed table.

#include <array>
#include <cstdint>
#include <functional>

namespace po {

inline constexpr std::array<std::uint8_t, 5> kStoredTextMagic = {0x00, 0x05, 0xE1, 0x03, 0x00};

// The DOS byte of a stored character byte (0x40 and up).
std::uint8_t StoredTextCharacter(std::uint8_t stored);

// The next input byte, false when there is none.
using ByteSource = std::function<bool(std::uint8_t*)>;
// Takes one output byte; false when it could not be kept.
using ByteSink = std::function<bool(std::uint8_t)>;

// Converts the records that follow the first one until the end record.
// True when the end record was reached and every byte was taken; false on
// a record that cannot be read whole, a length below 4, a control
// sequence of count 0 or one that runs past its record, or a refused byte.
bool ConvertStoredText(const ByteSource& next, const ByteSink& put);

}  // namespace po
