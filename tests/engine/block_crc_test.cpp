/*
 * Checks the CRC that seals a block in its last two bytes, against known values and against
 * damage.
 */
#include "engine/files/block_crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace po {
namespace {

using Block = std::array<std::uint8_t, kSealedBlockSize>;

TEST(BlockCrcTest, MatchesThePublishedCheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(Crc16Ccitt(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)), 0x29B1);
}

TEST(BlockCrcTest, ZeroBlockSealsAsBB48AndLeavesTheResidue) {
  Block block{};
  SealBlockCrc(block.data());
  // The check value is stored high byte first.
  EXPECT_EQ(block[510], 0xBB);
  EXPECT_EQ(block[511], 0x48);
  EXPECT_EQ(Crc16Ccitt(block.data(), block.size()), kBlockCrcResidue);
  EXPECT_TRUE(CheckBlockCrc(block.data()));
}

TEST(BlockCrcTest, AllZeroPageFails) {
  Block block{};
  // Zero data needs BB 48 as its check bytes, so a page that is zero throughout does not pass as
  // sealed.
  EXPECT_FALSE(CheckBlockCrc(block.data()));
}

TEST(BlockCrcTest, AnySingleChangedByteIsRejected) {
  Block block;
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
  SealBlockCrc(block.data());
  ASSERT_TRUE(CheckBlockCrc(block.data()));
  // Flips the lowest bit of one data byte at a time, on a fresh copy, so each failure comes from
  // that byte alone.
  for (std::size_t i = 0; i < kBlockCheckOffset; ++i) {
    Block changed = block;
    changed[i] ^= 0x01;
    EXPECT_FALSE(CheckBlockCrc(changed.data())) << "byte " << i;
  }
}

}  // namespace
}  // namespace po
