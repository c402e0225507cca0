/*
 * Checks how a key selects a profile type and how the lookup follows a chain of linked records to
 * the first one of that type. The fixture lays a chain out in a memory store, and the tests search
 * it, read data through it or damage its links. A lookup gives the place of the data, or 0 when no
 * record matches.
 */
#include "engine/storage/keyed_profile.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/storage/allocator.h"
#include "engine/files/db_header.h"
#include "tests/support/memory_record_store.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCodeOf;
using test::MemoryRecordStore;

// A profile chain: the head record (type `head_type`), then one record per
// type given, each with its data bytes set to the type's number.
class KeyedProfileTest : public ::testing::Test {
 protected:
  // The head keeps its data at 0, its link at 54 and its type at 58; later records keep the link
  // at 0, the type at 4 and the data from 10. The variable link is the place where the next
  // record's address is stored, so it moves from head_ + 54 to the start of each new record.
  void Build(std::uint16_t head_type, std::initializer_list<std::uint16_t> types) {
    file_.BeginUpdate();
    head_ = AllocateZeroed(64, header::kProfileChain, file_);
    file_.WriteWord(head_, 0xCAFE);
    file_.WriteWord(head_ + 58, head_type);
    DBP link = head_ + 54;
    for (std::uint16_t type : types) {
      const DBP record = AllocateZeroed(10 + 24, link, file_);
      file_.WriteWord(record + 4, type);
      file_.WriteWord(record + 10, type);
      records_.push_back(record);
      link = record;
    }
    file_.EndUpdate();
  }

  MemoryRecordStore file_{1024};
  DBP head_ = 0;
  std::vector<DBP> records_;
};

TEST(ProfileTypeOfKey, IsTheHighestBitOfTheLowTwentyEight) {
  EXPECT_EQ(ProfileTypeOfKey(kExchangeDefaultsKey), 1);
  EXPECT_EQ(ProfileTypeOfKey(kLoginPolicyKey), 2);
  EXPECT_EQ(ProfileTypeOfKey(kMessageOptionsKey), 3);
  // 0xC sets bits 2 and 3, and the higher one decides. Bits 28 to 31 are ignored, so 0x20000000
  // has no type and 0xF0000001 has type 0.
  EXPECT_EQ(ProfileTypeOfKey(0x2000000C), 3);
  EXPECT_EQ(ProfileTypeOfKey(0x20000000), -1);
  EXPECT_EQ(ProfileTypeOfKey(0xF0000001), 0);
}

TEST_F(KeyedProfileTest, AFileWithoutProfilesReadsAsZeros) {
  EXPECT_EQ(FindKeyedProfile(kLoginPolicyKey, file_), 0u);
  std::array<std::uint8_t, 18> policy;
  // Filled with a value other than zero, so the zeros found later prove that the read cleared the
  // buffer.
  policy.fill(0x55);
  ReadKeyedProfile(kLoginPolicyKey, policy.data(), policy.size(), file_);
  EXPECT_EQ(policy, (std::array<std::uint8_t, 18>{}));
}

TEST_F(KeyedProfileTest, FindsTheHeadOrTheFirstRecordOfTheTypeUpToTheLast) {
  // Type 2 stands both in the head and in the last record, which shows that the head wins. The key
  // 0x20000010 asks for type 4, which no record has.
  Build(2, {1, 3, 2});
  EXPECT_EQ(FindKeyedProfile(kLoginPolicyKey, file_), head_);  // the head's data comes first
  EXPECT_EQ(FindKeyedProfile(kExchangeDefaultsKey, file_), records_[0] + 10);
  EXPECT_EQ(FindKeyedProfile(kMessageOptionsKey, file_), records_[1] + 10);
  EXPECT_EQ(FindKeyedProfile(0x20000010, file_), 0u);

  std::array<std::uint8_t, 14> options{};
  ReadKeyedProfile(kMessageOptionsKey, options.data(), options.size(), file_);
  EXPECT_EQ(options[0], 3);
  std::array<std::uint8_t, 4> head_data{};
  ReadKeyedProfile(kLoginPolicyKey, head_data.data(), head_data.size(), file_);
  // The head's data word 0xCAFE is stored low byte first.
  EXPECT_EQ(head_data[0], 0xFE);
}

TEST_F(KeyedProfileTest, TheLastRecordOfTheChainIsChecked) {
  Build(0, {1, 5});
  EXPECT_EQ(FindKeyedProfile(0x20000020, file_), records_[1] + 10);
}

TEST_F(KeyedProfileTest, ADamagedChainIsAClearError) {
  // The key looked up below has type 2, which is missing here, so the search has to follow every
  // link and meets the damaged one.
  Build(0, {1, 3});
  file_.PutLong(records_[1], records_[0]);  // loops back
  EXPECT_EQ(FatalCodeOf([&] { FindKeyedProfile(kLoginPolicyKey, file_); }), err::kBadRecordId);
  file_.PutLong(records_[1], 0x00F00000);  // past the end of the file
  EXPECT_EQ(FatalCodeOf([&] { FindKeyedProfile(kLoginPolicyKey, file_); }), err::kBadRecordId);
  file_.PutLong(header::kProfileChain, 700);  // inside the key page
  EXPECT_EQ(FatalCodeOf([&] { FindKeyedProfile(kLoginPolicyKey, file_); }), err::kBadRecordId);
}

}  // namespace
}  // namespace po
