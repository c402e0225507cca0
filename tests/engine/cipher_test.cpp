// The cipher primitives, the key derivation and the piece cipher.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/files/block_cipher.h"
#include "engine/files/column_scramble.h"
#include "engine/base/engine_error.h"
#include "engine/files/file_cipher.h"
#include "engine/files/keystream.h"

namespace po {
namespace {

// Byte i of the key is i * step + 1, cut to 8 bits, so a step gives the same key on each run and
// different steps give different keys.
KeyRecord RecordWithKey(std::uint8_t kind, std::uint8_t step) {
  KeyRecord record;
  record.kind = kind;
  for (std::size_t i = 0; i < record.key.size(); ++i) record.key[i] = static_cast<std::uint8_t>(i * step + 1);
  return record;
}

FileCipher Derived(std::uint8_t kind, std::uint8_t step = 7) {
  FileCipher cipher;
  DeriveWorkingKey(cipher, RecordWithKey(kind, step));
  return cipher;
}

// The low byte of i * 31 repeats every 256 bytes; mixing in i >> 3 makes the two halves of a
// 512-byte unit differ. Byte 9, for example, is 279 ^ 1 = 278, cut to 22.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 3));
  return bytes;
}

// FNV-1a, to freeze a whole enciphered page in one number.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(BlockCipherTest, HasTheRoundStructureOfFeal8) {
  // The published FEAL-8 vector, fed with the published schedule's subkeys
  // as they stand: key 0123456789ABCDEF, plaintext 0.
  const std::uint8_t subkeys[32] = {0xDF, 0x3B, 0xCA, 0x36, 0xF1, 0x7C, 0x1A, 0xEC, 0x45, 0xA5, 0xB9,
                                    0xC7, 0x26, 0xEB, 0xAD, 0x25, 0x8B, 0x2A, 0xEC, 0xB7, 0xAC, 0x50,
                                    0x9D, 0x4C, 0x22, 0xCD, 0x47, 0x9B, 0xA8, 0xD5, 0x0C, 0xB5};
  // Enciphering and deciphering both work in place, so the second call has to bring back the zero
  // block.
  std::array<std::uint8_t, 8> block{};
  EncryptBlocks(block.data(), block.size(), subkeys);
  EXPECT_EQ(block, (std::array<std::uint8_t, 8>{0xCE, 0xEF, 0x2C, 0x86, 0xF2, 0x49, 0x07, 0x52}));
  DecryptBlocks(block.data(), block.size(), subkeys);
  EXPECT_EQ(block, (std::array<std::uint8_t, 8>{}));
}

TEST(BlockCipherTest, RoundTripsWholeBlocksAndLeavesAShortTailAlone) {
  const FileCipher cipher = Derived(2);
  // 21 bytes are two whole 8-byte blocks and a tail of 5. The tail comes out as it went in, so a
  // caller cannot rely on this step alone to hide the end of a piece that is not a multiple of 8.
  std::vector<std::uint8_t> plain = Pattern(21);
  std::vector<std::uint8_t> bytes = plain;
  EncryptBlocks(bytes.data(), bytes.size(), cipher.working_key().data());
  EXPECT_NE(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16),
            std::vector<std::uint8_t>(plain.begin(), plain.begin() + 16));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 16, bytes.end()),
            std::vector<std::uint8_t>(plain.begin() + 16, plain.end()));
  DecryptBlocks(bytes.data(), bytes.size(), cipher.working_key().data());
  EXPECT_EQ(bytes, plain);
}

TEST(KeystreamTest, SameSeedSameStreamAndStateCarriesOverBetweenCalls) {
  const FileCipher cipher = Derived(1);
  // XOR into zero bytes leaves the stream itself in the buffer, so the comparison is between the
  // two streams. The second is taken as 100 and then 200 bytes without a new Seed, which must
  // continue where the first call stopped.
  std::vector<std::uint8_t> whole(300, 0), split(300, 0);
  Keystream a;
  a.Seed(1024, cipher.working_key());
  a.Xor(whole.data(), whole.size());
  Keystream b;
  b.Seed(1024, cipher.working_key());
  b.Xor(split.data(), 100);
  b.Xor(split.data() + 100, 200);
  EXPECT_EQ(whole, split);
  // Rules out a stream of zeros, which would pass the comparison above.
  EXPECT_NE(whole, std::vector<std::uint8_t>(300, 0));
}

TEST(KeystreamTest, MixKeyBufferAddsTheSecondIndexPlusOneMovingDown) {
  // Indices from 1: [3] += [2] + 1, [2] += [1] + 1; then j wraps from 1
  // to 3: [1] += [3] + 1, and i wraps: [3] += [2] + 1.
  std::array<std::uint8_t, 3> buf = {1, 2, 3};
  // The last argument is the number of steps. Two steps give 3 + 2 + 1 = 6 and then 2 + 1 + 1 = 4.
  MixKeyBuffer(buf.data(), buf.size(), 2, 2);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 3>{1, 4, 6}));
  buf = {1, 2, 3};
  // The two further steps use values already changed: 1 + 6 + 1 = 8, then 6 + 4 + 1 = 11.
  MixKeyBuffer(buf.data(), buf.size(), 2, 4);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 3>{8, 4, 11}));
}

TEST(DeriveWorkingKeyTest, CopiesKindAndLengthAndStartsWithZero) {
  const FileCipher cipher = Derived(2);
  EXPECT_EQ(cipher.kind(), 2);
  EXPECT_EQ(cipher.key_length(), 64);
  EXPECT_EQ(cipher.working_key()[0], 0);
  // Guards against a derivation that ignores the key bytes.
  EXPECT_NE(Derived(2, 7).working_key(), Derived(2, 9).working_key());
}

// The hook receives nothing but the code, so the test reads it back through this global.
int g_reported = 0;
void NoteReport(std::int16_t code) { g_reported = code; }

TEST(DeriveWorkingKeyTest, IntoItsOwnSourceReportsAndDerivesFromACopy) {
  FileCipher self = FileCipher::FromKeyRecord(RecordWithKey(2, 5));
  FileCipher other;
  // Must come before self is derived into itself, which overwrites the source key. The result is
  // the reference that the in-place derivation has to match.
  DeriveWorkingKey(other, self);
  SetErrorHook(NoteReport);
  g_reported = 0;
  DeriveWorkingKey(self, self);
  // Takes the hook out again so that reports from later tests do not reach it.
  SetErrorHook(nullptr);
  EXPECT_EQ(g_reported, err::kKeyIntoItself);
  EXPECT_EQ(self.working_key(), other.working_key());
}

class PieceCipherTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(PieceCipherTest, RoundTripsAtUnitBoundaries) {
  // The sizes lie on and around the 8-byte block and the 512-byte unit; the last is three units
  // and 40 bytes.
  for (std::size_t n : {1u, 8u, 255u, 511u, 512u, 513u, 1024u, 1536u + 40u}) {
    // 70000 is not a multiple of 512, so a piece may also start in the middle of a page.
    for (std::uint32_t position : {0u, 512u, 1024u, 70000u}) {
      FileCipher cipher = Derived(GetParam());
      std::vector<std::uint8_t> plain = Pattern(n), bytes = plain;
      cipher.EncipherForWrite(bytes.data(), n, position);
      // A very short piece can come out unchanged by chance, when the stream byte is 0, so a
      // difference is demanded from 8 bytes on.
      if (n >= 8) {
        EXPECT_NE(bytes, plain) << n << " at " << position;
      }
      EXPECT_EQ(cipher.running_position(), position + n);
      cipher.DecipherAfterRead(bytes.data(), n, position);
      EXPECT_EQ(bytes, plain) << n << " at " << position;
    }
  }
}

// Bytes must be deciphered in the same pieces they were enciphered in. Reading half of a 512-byte
// unit does not give half of its plain text, even with the right position for each half.
TEST_P(PieceCipherTest, A512ByteUnitReadAsTwoHalvesGivesOtherBytes) {
  FileCipher cipher = Derived(GetParam());
  std::vector<std::uint8_t> plain = Pattern(512), bytes = plain;
  cipher.EncipherForWrite(bytes.data(), 512, 1024);
  cipher.DecipherAfterRead(bytes.data(), 256, 1024);
  cipher.DecipherAfterRead(bytes.data() + 256, 256, 1280);
  EXPECT_NE(bytes, plain);
}

TEST_P(PieceCipherTest, TheSameBytesAtAnotherPlaceEncipherDifferently) {
  FileCipher cipher = Derived(GetParam());
  std::vector<std::uint8_t> first = Pattern(512), second = first;
  cipher.EncipherForWrite(first.data(), 512, 1024);
  // Only the position differs from the call above, so equal pages at different places in a file do
  // not look alike on disk.
  cipher.EncipherForWrite(second.data(), 512, 1536);
  EXPECT_NE(first, second);
}

// Runs each of the TEST_P cases above once for kind 1 and once for kind 2.
INSTANTIATE_TEST_SUITE_P(Kinds, PieceCipherTest, ::testing::Values(1, 2));

// An unknown kind raises no error and acts like kind 0, so the caller gets the bytes back as they
// were.
TEST(PieceCipherTest, KindZeroAndUnknownKindsLeaveTheBytes) {
  for (std::uint8_t kind : {0, 3, 255}) {
    FileCipher cipher = Derived(kind);
    std::vector<std::uint8_t> plain = Pattern(600), bytes = plain;
    cipher.EncipherForWrite(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(bytes, plain);
  }
}

// Frozen when the program constants were chosen: if this fails, every post
// office written so far has become unreadable. Do not update it; find what
// changed the cipher.
TEST(GoldenCipherTest, EncipheredPageIsFrozen) {
  FileCipher cipher = Derived(2);
  std::vector<std::uint8_t> plain = Pattern(512), scrambled(512);
  // The order counts: the page is scrambled first and the result enciphered, so reading has to
  // decipher before it undoes the scramble.
  ColumnScramble::Scramble(plain.data(), scrambled.data(), 512);
  cipher.EncipherForWrite(scrambled.data(), 512, 1024);
  const std::vector<std::uint8_t> head(scrambled.begin(), scrambled.begin() + 8);
  // The first eight bytes are compared openly, so a failure shows actual values and not just a
  // different fingerprint.
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0xD0, 0x5E, 0xC3, 0xA7, 0x5D, 0x43, 0x09, 0xD7}));
  EXPECT_EQ(Fingerprint(scrambled), 7988960688226467353ull);

  FileCipher keystream_only = Derived(1);
  std::vector<std::uint8_t> page = Pattern(512);
  // Freezes kind 1 by itself, without the column scramble and at position 0, which helps to tell
  // which part changed when only one of the two fingerprints fails.
  keystream_only.EncipherForWrite(page.data(), 512, 0);
  EXPECT_EQ(Fingerprint(page), 3758628612313161154ull);
}

}  // namespace
}  // namespace po
