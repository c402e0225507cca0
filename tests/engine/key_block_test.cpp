/*
 * Checks that a key record placed in a sealed block comes back unchanged, and that a block with a
 * failed check or an unknown kind yields no record.
 */
#include "engine/files/key_block.h"

#include <gtest/gtest.h>

#include "engine/files/block_crc.h"

namespace po {
namespace {

KeyRecord SampleRecord(std::uint8_t kind) {
  KeyRecord record;
  record.kind = kind;
  // Gives neighbouring bytes different values (11, 14, 17 and so on), so a record decoded one byte
  // off would not compare equal.
  for (std::size_t i = 0; i < record.key.size(); ++i) record.key[i] = static_cast<std::uint8_t>(3 * i + 11);
  return record;
}

TEST(KeyBlockTest, MakeThenRecordGivesTheRecordBackAtItsPlace) {
  for (int round = 0; round < 20; ++round) {
    const KeyRecord record = SampleRecord(2);
    const KeyBlock block = KeyBlock::Make(record);
    EXPECT_TRUE(CheckBlockCrc(block.bytes().data()));
    // The offset is taken from each new block, so the test holds wherever Make puts the record.
    const std::size_t place = block.bytes()[KeyBlock::kPlaceByte];
    EXPECT_EQ(KeyRecord::Decode(block.bytes().data() + place), record);
    ASSERT_TRUE(block.Record().has_value());
    EXPECT_EQ(*block.Record(), record);
  }
}

TEST(KeyBlockTest, BlockThatFailsItsCheckGivesNoRecord) {
  KeyBlock::Bytes bytes = KeyBlock::Make(SampleRecord(1)).bytes();
  bytes[100] ^= 0x40;
  EXPECT_FALSE(KeyBlock::FromBytes(bytes).Record().has_value());
  EXPECT_FALSE(KeyBlock::FromBytes(KeyBlock::Bytes{}).Record().has_value());
}

TEST(KeyBlockTest, SealedBlockWithAnUnknownKindGivesNoRecord) {
  KeyBlock::Bytes bytes = KeyBlock::Make(SampleRecord(2)).bytes();
  // The record's first byte is its kind. Without the new seal on the next line the block would
  // already fail its check, and the kind would never be tested.
  bytes[bytes[KeyBlock::kPlaceByte]] = 7;
  SealBlockCrc(bytes.data());
  EXPECT_FALSE(KeyBlock::FromBytes(bytes).Record().has_value());
}

}  // namespace
}  // namespace po
