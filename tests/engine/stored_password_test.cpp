/*
 * Checks how a password is turned into its stored form and compared with typed text under each
 * cipher kind. MakeStoredPassword folds the letters and fills a fixed block; MatchStoredPassword
 * takes that block, the stored length and the typed text, and also leaves its result in a run-wide
 * flag. The length passed in counts the ending zero and comes from the caller, so it may be
 * damaged.
 */
#include "engine/files/stored_password.h"

#include <gtest/gtest.h>

#include <cstring>

namespace po {
namespace {

// The key bytes count down from 200 and are the same for each kind, so differences between results
// come from the kind alone.
FileCipher CipherOfKind(std::uint8_t kind) {
  KeyRecord record;
  record.kind = kind;
  for (std::size_t i = 0; i < record.key.size(); ++i) record.key[i] = static_cast<std::uint8_t>(200 - i);
  FileCipher cipher;
  DeriveWorkingKey(cipher, record);
  return cipher;
}

class StoredPasswordTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(StoredPasswordTest, MatchesIgnoringLetterCaseAndNothingElse) {
  const FileCipher cipher = CipherOfKind(GetParam());
  const StoredPassword stored = MakeStoredPassword("Se7ret", cipher);
  const std::size_t length = 7;  // the header keeps the text's length + 1
  EXPECT_TRUE(MatchStoredPassword(stored.data(), length, "Se7ret", cipher));
  EXPECT_TRUE(MatchStoredPassword(stored.data(), length, "SE7RET", cipher));
  EXPECT_TRUE(MatchStoredPassword(stored.data(), length, "se7ReT", cipher));
  // One letter short, one too many, one different, empty, and a trailing space, which counts as
  // part of the password.
  for (const char* wrong : {"Se7re", "Se7retx", "Se8ret", "", "Se7ret "}) {
    EXPECT_FALSE(MatchStoredPassword(stored.data(), length, wrong, cipher)) << wrong;
  }
}

TEST_P(StoredPasswordTest, DamagedStoredLengthMatchesNothing) {
  const FileCipher cipher = CipherOfKind(GetParam());
  const StoredPassword stored = MakeStoredPassword("abc", cipher);
  EXPECT_FALSE(MatchStoredPassword(stored.data(), 0, "abc", cipher));
  // The stored block is 64 bytes, so 65 is the first length beyond it. Such a length must be
  // refused before it is used to read.
  EXPECT_FALSE(MatchStoredPassword(stored.data(), 65, "abc", cipher));
  EXPECT_FALSE(MatchStoredPassword(stored.data(), 0xFFFF, "abc", cipher));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredPasswordTest, ::testing::Values(0, 1, 2));

TEST(StoredPasswordFormTest, KindsZeroAndTwoStoreTheUpperCasedTextKindOneEnciphersIt) {
  for (std::uint8_t kind : {0, 2}) {
    const StoredPassword stored = MakeStoredPassword("pass", CipherOfKind(kind));
    // Comparing five bytes includes the ending zero.
    EXPECT_EQ(std::memcmp(stored.data(), "PASS", 5), 0) << int(kind);
  }
  const StoredPassword enciphered = MakeStoredPassword("pass", CipherOfKind(1));
  EXPECT_NE(std::memcmp(enciphered.data(), "PASS", 5), 0);
}

TEST(StoredPasswordFormTest, OnlyLettersAToZAreFolded) {
  const FileCipher cipher = CipherOfKind(0);
  const StoredPassword stored = MakeStoredPassword("\xe4z{", cipher);
  // The byte 0xE4 and the brace just after z stay as they are. In an 8-bit character set 0xE4 and
  // 0xC4 may be one letter in two cases, yet they do not match here.
  EXPECT_EQ(std::memcmp(stored.data(), "\xe4Z{", 4), 0);
  EXPECT_FALSE(MatchStoredPassword(stored.data(), 4, "\xc4Z{", cipher));
}

TEST(StoredPasswordFormTest, MatchSetsTheRunFlagToItsResult) {
  const FileCipher cipher = CipherOfKind(1);
  const StoredPassword stored = MakeStoredPassword("x", cipher);
  EXPECT_TRUE(PasswordUsedThisRun());
  // The return value is dropped on purpose, since the flag is what is tested. Length 2 is one
  // letter and its zero.
  MatchStoredPassword(stored.data(), 2, "y", cipher);
  EXPECT_FALSE(PasswordUsedThisRun());
  MatchStoredPassword(stored.data(), 2, "X", cipher);
  EXPECT_TRUE(PasswordUsedThisRun());
}

TEST(StoredPasswordFormTest, OverlongTextKeepsSixtyThreeBytesAndItsZero) {
  const std::string longest(80, 'q');
  const FileCipher cipher = CipherOfKind(0);
  const StoredPassword stored = MakeStoredPassword(longest, cipher);
  EXPECT_EQ(stored[62], 'Q');
  EXPECT_EQ(stored[63], 0);
  // The typed text is 80 characters too, yet it matches its cut form, so whoever sets an overlong
  // password can still use it.
  EXPECT_TRUE(MatchStoredPassword(stored.data(), 64, longest, cipher));
}

}  // namespace
}  // namespace po
