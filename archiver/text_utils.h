#pragma once
// SHELVER's small text and number helpers. Case folding touches only the
// ASCII letters a-z; bytes above 127 compare as they are.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace po::archiver {

char UpperCaseChar(char ch);
void UpperCaseText(std::string& text);
bool EqualTextNoCase(std::string_view a, std::string_view b);
// The first `n` bytes of both, compared ignoring case; both must hold n.
bool EqualBytesNoCase(std::string_view a, std::string_view b, std::size_t n);
// The first position of `part` in `text` ignoring case; false for an empty
// text or when the part is not in it.
bool FindTextNoCase(std::string_view text, std::string_view part, std::size_t* index);
// Compares `b` with `a` over b's length, upper-cased: -1 when b sorts
// before a, 1 when after or when a ends first, 0 when equal over b.
int CompareCountedText(std::string_view a, std::string_view b);

// Decimal digits of `value`, padded in front with `pad` up to `width`.
std::string FormatDecimal(std::int32_t value, int width, char pad);
// Upper-case hexadecimal digits, padded the same way.
std::string FormatHexLong(std::uint32_t value, int width, char pad);

// One argument of FormatPercentText: a text for "%s", a number for "%d",
// a character for "%c".
using FormatArgument = std::variant<std::string_view, std::int32_t, char>;

// Copies `format` replacing "%s", "%d" (through FormatDecimal, blank-padded
// to its width), "%c" and "%%". "%Ns" gives exactly N characters: the text,
// cut or blank-filled. A '%' with width digits before any other character
// gives that character alone. A conversion whose argument is missing or of
// another kind gives nothing. The result holds at most `limit` bytes.
std::string FormatPercentText(std::string_view format, std::span<const FormatArgument> arguments,
                              std::size_t limit = 512);

}  // namespace po::archiver
