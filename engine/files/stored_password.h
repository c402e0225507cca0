#pragma once
// The 64-byte stored form of a password: the text upper-cased (letters a to
// z only), its terminating zero, then random filler up to 64 bytes; in a
// file of cipher kind 1 the 64 bytes are then enciphered with the keystream
// seeded for position 0 (in kind 2 the page cipher covers them). A password
// therefore matches regardless of the case of its letters.
//
// The header of the file keeps the text's length + 1 beside the form, and
// only that many bytes are compared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/files/file_cipher.h"

namespace po {

inline constexpr std::size_t kStoredPasswordSize = 64;
using StoredPassword = std::array<std::uint8_t, kStoredPasswordSize>;

// Turns a 64-byte buffer holding the password text (zero-terminated; byte 63
// is forced to 0) into its stored form under the file's cipher.
void MakeStoredPassword(StoredPassword& buffer, const FileCipher& cipher);
// The stored form of a password text (at most 63 bytes are kept).
StoredPassword MakeStoredPassword(std::string_view text, const FileCipher& cipher);

// True when `candidate` matches the first `stored_length` bytes of the
// stored form. A stored length of 0 or above 64 (a damaged header) matches
// nothing.
bool MatchStoredPassword(const std::uint8_t* stored, std::size_t stored_length,
                         std::string_view candidate, const FileCipher& cipher);

// True once a password has been stored in this run, and after that the
// result of the last match; the paged layer consults it when page 0 of a
// file fails its check.
bool PasswordUsedThisRun();

}  // namespace po
