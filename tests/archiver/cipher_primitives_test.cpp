// The archiver's cipher primitives against the mail engine's: the same
// constants must give the same bytes, in both directions, for every kind,
// length and position, or the two programs could not share a post office.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "archiver/cipher/cipher_context.h"
#include "archiver/cipher/cipher_primitives.h"
#include "engine/files/block_crc.h"
#include "engine/files/column_scramble.h"
#include "engine/files/file_cipher.h"
#include "tests/archiver/files_test_fixture.h"

namespace po::archiver {
namespace {

// Key byte i is i * step + 1 cut to 8 bits. Step 200 gives 1, 201, then 401 - 256 = 145, so large
// steps wrap early and give a quite different key.
po::KeyRecord EngineRecord(std::uint8_t kind, std::uint8_t step) {
  po::KeyRecord record;
  record.kind = kind;
  for (std::size_t i = 0; i < record.key.size(); ++i) record.key[i] = static_cast<std::uint8_t>(i * step + 1);
  return record;
}

// The i >> 3 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is 32. Only the
// low 8 bits of `salt` count, so 512 gives the same pattern as 0, while 70000 (0x11170) mixes in
// 0x70.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned salt = 0) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 3) ^ salt);
  return bytes;
}

// Folds the bytes in order, modulo 2^64, so swapped bytes change the result too. The frozen
// numbers further down depend on both constants here; changing either one invalidates them.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

TEST(CipherPrimitivesTest, KeyDerivationEqualsTheEngines) {
  for (std::uint8_t kind : {1, 2}) {
    for (std::uint8_t step : {1, 7, 200}) {
      po::FileCipher engine;
      DeriveWorkingKey(engine, EngineRecord(kind, step));
      const CipherContext ours = DeriveKeyArea(test::ArchiverRecord(EngineRecord(kind, step)));
      EXPECT_EQ(ours.kind, engine.kind());
      // The comparison runs over the length of ours.area, so the engine's working key must be at
      // least that long.
      EXPECT_TRUE(std::equal(ours.area.begin(), ours.area.end(), engine.working_key().begin()));
    }
  }
}

// Lengths around the piece and the 8-byte block, positions inside and past
// the first 64 KB (the high word of the position seeds the keystream).
TEST(CipherPrimitivesTest, PieceCipherEqualsTheEnginesBothWays) {
  const std::size_t lengths[] = {1, 7, 8, 13, 511, 512, 515, 1024, 1500};
  // 70000 has the high word 1. The last position lies 512 bytes below 2^31, so the longer pieces
  // run across that border, where signed arithmetic on positions would go wrong.
  const std::uint32_t positions[] = {0, 512, 1000, 70000, 0x7FFFFE00u};
  for (std::uint8_t kind : {1, 2}) {
    po::FileCipher engine;
    DeriveWorkingKey(engine, EngineRecord(kind, 7));
    CipherContext ours = DeriveKeyArea(test::ArchiverRecord(EngineRecord(kind, 7)));
    for (std::size_t n : lengths) {
      for (std::uint32_t at : positions) {
        const std::vector<std::uint8_t> plain = Pattern(n, at);
        // Both ciphers work in place, so each needs its own copy and `plain` stays for the check
        // of the way back.
        std::vector<std::uint8_t> by_engine = plain, by_us = plain;
        engine.EncipherForWrite(by_engine.data(), n, at);
        ours.EncipherForWrite(by_us.data(), n, at);
        ASSERT_EQ(by_us, by_engine) << "kind " << int(kind) << " n " << n << " at " << at;
        // Deciphers the engine's output, not our own, which is how one program reads what the
        // other wrote. The position must be the one used for enciphering, because it seeds the
        // keystream.
        ours.DecipherAfterRead(by_engine.data(), n, at);
        ASSERT_EQ(by_engine, plain);
      }
    }
  }
}

TEST(CipherPrimitivesTest, AKindTwoTailUnderEightBytesGetsOnlyTheKeystream) {
  CipherContext both = DeriveKeyArea(test::ArchiverRecord(EngineRecord(2, 7)));
  // Same key area, different kind: any difference between the two results comes from the block
  // cipher step alone.
  CipherContext keystream = both;
  keystream.kind = kKindKeystream;
  // 13 bytes are one whole 8-byte block and a tail of 5. The first 8 must differ, as the block
  // cipher ran on them; the last 5 must agree, as only the keystream reached them.
  std::vector<std::uint8_t> a = Pattern(13), b = Pattern(13);
  both.EncipherForWrite(a.data(), 13, 1024);
  keystream.EncipherForWrite(b.data(), 13, 1024);
  EXPECT_NE(std::vector<std::uint8_t>(a.begin(), a.begin() + 8), std::vector<std::uint8_t>(b.begin(), b.begin() + 8));
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 8, a.end()), std::vector<std::uint8_t>(b.begin() + 8, b.end()));
}

TEST(CipherPrimitivesTest, ColumnScrambleEqualsTheEngines) {
  // The scramble works on 17 columns, so 16 leaves one column empty, 17 fills each once and 18
  // starts a second row. With 5 bytes the column that is read first has nothing in it.
  for (std::size_t n : {1, 5, 16, 17, 18, 100, 512, 700, 1024}) {
    const std::vector<std::uint8_t> plain = Pattern(n);
    std::vector<std::uint8_t> engine(n), ours(n), back(n);
    po::ColumnScramble::Scramble(plain.data(), engine.data(), n);
    ScrambleBlock(plain.data(), ours.data(), n);
    ASSERT_EQ(ours, engine) << n;
    UnscrambleBlock(ours.data(), back.data(), n);
    ASSERT_EQ(back, plain) << n;
  }
  // The first column read is residue 5.
  const std::vector<std::uint8_t> plain = Pattern(40);
  // With 40 bytes, column 5 holds the indexes 5, 22 and 39, each 17 apart. 39 is the last index,
  // so these three checks cover the whole column.
  std::vector<std::uint8_t> out(40);
  ScrambleBlock(plain.data(), out.data(), 40);
  EXPECT_EQ(out[0], plain[5]);
  EXPECT_EQ(out[1], plain[22]);
  EXPECT_EQ(out[2], plain[39]);
}

TEST(CipherPrimitivesTest, PageCheckEqualsTheEngines) {
  std::vector<std::uint8_t> block = Pattern(512);
  SealBlock(block.data());
  // The block sealed by the archiver has to pass the engine's check as well as its own.
  EXPECT_TRUE(po::CheckBlockCrc(block.data()));
  EXPECT_TRUE(VerifyBlock(block.data()));
  const char digits[] = "123456789";
  // 0x29B1 is the well-known check value of the CRC-16 with polynomial 0x1021 and start value
  // 0xFFFF. The length 9 leaves out the string's closing zero.
  EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x29B1);
  // The check word itself counts as well.
  for (std::size_t at : {0, 255, 509, 510, 511}) {
    // A fresh copy for each position, so that exactly one bit is wrong each time.
    std::vector<std::uint8_t> damaged = block;
    damaged[at] ^= 1;
    EXPECT_FALSE(VerifyBlock(damaged.data())) << at;
  }
}

// The engine's frozen page (its golden test), made and read back here.
TEST(CipherPrimitivesTest, TheEnginesFrozenPageIsMadeAndDeciphered) {
  CipherContext both = DeriveKeyArea(test::ArchiverRecord(EngineRecord(2, 7)));
  const std::vector<std::uint8_t> plain = Pattern(512);
  std::vector<std::uint8_t> stored(512);
  // Scramble first, then encipher; reading back below undoes the two in the opposite order and at
  // the same position, 1024.
  ScrambleBlock(plain.data(), stored.data(), 512);
  both.EncipherForWrite(stored.data(), 512, 1024);
  EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + 8),
            (std::vector<std::uint8_t>{0xD0, 0x5E, 0xC3, 0xA7, 0x5D, 0x43, 0x09, 0xD7}));
  // The eight bytes above show at a glance how a mismatch looks; the fingerprint covers all 512.
  EXPECT_EQ(Fingerprint(stored), 7988960688226467353ull);
  both.DecipherAfterRead(stored.data(), 512, 1024);
  std::vector<std::uint8_t> back(512);
  UnscrambleBlock(stored.data(), back.data(), 512);
  EXPECT_EQ(back, plain);

  // Kind 1 is frozen without the column scramble and at position 0, so a mismatch here points at
  // the keystream or the key derivation.
  CipherContext keystream = DeriveKeyArea(test::ArchiverRecord(EngineRecord(1, 7)));
  std::vector<std::uint8_t> page = Pattern(512);
  keystream.EncipherForWrite(page.data(), 512, 0);
  EXPECT_EQ(Fingerprint(page), 3758628612313161154ull);
}

}  // namespace
}  // namespace po::archiver
