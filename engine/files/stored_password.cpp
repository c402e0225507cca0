/*
 * Builds the stored form of a password and checks a candidate by putting it through the same
 * upper-casing and keystream, then comparing leading bytes. Nothing is deciphered on the way.
 * Storing sets the file-wide flag, and each later match overwrites it with its own result.
 */
#include "engine/files/stored_password.h"

#include <algorithm>
#include <cstring>

#include "engine/base/random_bytes.h"
#include "engine/base/text_helpers.h"

namespace po {
namespace {

bool g_password_used = false;

// Upper-cases the text up to its zero and returns the zero's position.
std::size_t UpperCaseText(StoredPassword& buffer) {
  // This zero bounds the loop below, which stops at byte 63 at the latest.
  buffer[kStoredPasswordSize - 1] = 0;
  std::size_t at = 0;
  for (; buffer[at] != 0; ++at) buffer[at] = AsciiUpper(buffer[at]);
  return at;
}

void EncipherForKind(StoredPassword& buffer, const FileCipher& cipher) {
  if (cipher.kind() != static_cast<std::uint8_t>(CipherKind::kKeystream)) return;
  Keystream keystream;
  // Seeded afresh on each call, so equal text gives equal bytes and enciphered forms can be
  // compared directly.
  keystream.Seed(0, cipher.working_key());
  keystream.Xor(buffer.data(), buffer.size());
}

// The text up to its first zero, zero-filled to 64 bytes.
StoredPassword TextBuffer(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  StoredPassword buffer{};
  std::copy_n(text.begin(), std::min(text.size(), kStoredPasswordSize - 1), buffer.begin());
  return buffer;
}

}  // namespace

void MakeStoredPassword(StoredPassword& buffer, const FileCipher& cipher) {
  const std::size_t end = UpperCaseText(buffer);
  // For "abc" the zero is at 3 and bytes 4 to 63 are filled; a text of 63 characters leaves none
  // to fill.
  FillRandomBytes(buffer.data() + end + 1, kStoredPasswordSize - end - 1);
  EncipherForKind(buffer, cipher);
  g_password_used = true;
}

StoredPassword MakeStoredPassword(std::string_view text, const FileCipher& cipher) {
  StoredPassword buffer = TextBuffer(text);
  MakeStoredPassword(buffer, cipher);
  return buffer;
}

bool MatchStoredPassword(const std::uint8_t* stored, std::size_t stored_length,
                         std::string_view candidate, const FileCipher& cipher) {
  bool matches = false;
  if (stored_length >= 1 && stored_length <= kStoredPasswordSize) {
    StoredPassword work = TextBuffer(candidate);
    UpperCaseText(work);
    EncipherForKind(work, cipher);
    // A length that counts the zero also rules out longer candidates: "abc" stored with length 4
    // differs from "abcd" at byte 3.
    matches = std::memcmp(work.data(), stored, stored_length) == 0;
  }
  g_password_used = matches;
  return matches;
}

bool PasswordUsedThisRun() { return g_password_used; }

}  // namespace po
