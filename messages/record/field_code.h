#pragma once
// The tagged fields of a stored message record: a type byte, a length byte
// (the data bytes that follow, 0 to 127) and the data. Every type byte has
// a 32-bit field code, and codes select fields:
//
//   type 0         code 0
//   types 1 to 26  code 1 << type (a bit code)
//   types 27 up    code 0x08000000 | type (an explicit code)
//
// A code selects a field when either code is explicit and the two are
// equal, else when they share a set bit; code 0 selects every field.
// Attribute codes use the same space: their bits 28-30 give the value kind
// (text, 16-bit, 32-bit), their low bits select fields, so 0x10000002 and
// 0x20000002 both select the author field.

#include <cstdint>

namespace po {

inline constexpr std::uint32_t kExplicitFieldCode = 0x08000000;

namespace field_type {
inline constexpr std::uint8_t kAuthor = 1;
inline constexpr std::uint8_t kTo = 3;
inline constexpr std::uint8_t kToCopy = 4;  // never delivered
inline constexpr std::uint8_t kSubject = 5;
inline constexpr std::uint8_t kStreamEntry = 6;
inline constexpr std::uint8_t kItemTitle = 7;
inline constexpr std::uint8_t kOwnFolder = 8;
inline constexpr std::uint8_t kBoard = 9;
inline constexpr std::uint8_t kToOther = 10;
inline constexpr std::uint8_t kCc = 11;
inline constexpr std::uint8_t kCcCopy = 12;  // never delivered
inline constexpr std::uint8_t kCcOther = 13;
inline constexpr std::uint8_t kReceiptWanted = 14;
inline constexpr std::uint8_t kRoute = 15;
inline constexpr std::uint8_t kUndeliverable = 16;
inline constexpr std::uint8_t kBcc = 17;
inline constexpr std::uint8_t kBccCopy = 18;  // never delivered
inline constexpr std::uint8_t kAttachedEntry = 19;
inline constexpr std::uint8_t kAlias = 20;
inline constexpr std::uint8_t kIsReceipt = 21;
inline constexpr std::uint8_t kPriority = 22;
inline constexpr std::uint8_t kFlags = 28;
inline constexpr std::uint8_t kClientStamp = 29;
inline constexpr std::uint8_t kHiddenBcc = 30;
inline constexpr std::uint8_t kComposedAuthor = 31;
}  // namespace field_type

// Codes of the record attributes and field groups the record layer knows.
namespace field_code {
inline constexpr std::uint32_t kAuthor = 0x2;
inline constexpr std::uint32_t kTo = 0x8;
inline constexpr std::uint32_t kToCopy = 0x10;
inline constexpr std::uint32_t kItemTitle = 0x80;
inline constexpr std::uint32_t kCc = 0x800;
inline constexpr std::uint32_t kCcCopy = 0x1000;
inline constexpr std::uint32_t kRoute = 0x8000;
inline constexpr std::uint32_t kUndeliverable = 0x10000;
inline constexpr std::uint32_t kBcc = 0x20000;
inline constexpr std::uint32_t kBccCopy = 0x40000;
inline constexpr std::uint32_t kAlias = 0x100000;
inline constexpr std::uint32_t kFirstClass = 0x418;   // types 3, 4, 10
inline constexpr std::uint32_t kSecondClass = 0x3800; // types 11, 12, 13
inline constexpr std::uint32_t kBlind = 0x60000;      // types 17, 18
inline constexpr std::uint32_t kAuthorText = 0x10000002;
inline constexpr std::uint32_t kSubjectText = 0x10000020;
inline constexpr std::uint32_t kItemTitleText = 0x10000080;
inline constexpr std::uint32_t kReceiptWanted = 0x20004000;
inline constexpr std::uint32_t kIsReceipt = 0x20200000;
inline constexpr std::uint32_t kPriority = 0x20400000;
inline constexpr std::uint32_t kFlags = 0x0800001C;
inline constexpr std::uint32_t kClientStamp = 0x0800001D;
inline constexpr std::uint32_t kHiddenBcc = 0x0800001E;
inline constexpr std::uint32_t kComposedAuthor = 0x0800001F;
}  // namespace field_code

// Bit 0 of the message flags field.
inline constexpr std::uint16_t kMsgDraft = 0x0001;

// The field code of a type byte.
std::uint32_t FieldCodeOfType(std::uint8_t type);
// The type byte a code stands for: an explicit code's low 16 bits, else
// the position of the highest set bit among bits 0-27 (1 for the values 1
// and 2, 0 for 0).
std::uint8_t TypeOfCode(std::uint32_t code);
// True when `code` selects a field whose code is `field_code`.
bool CodeSelects(std::uint32_t code, std::uint32_t field_code);
// The same for a field's type byte.
inline bool CodeSelectsType(std::uint32_t code, std::uint8_t type) {
  return CodeSelects(code, FieldCodeOfType(type));
}

}  // namespace po
