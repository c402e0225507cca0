/*
 * Checks how singly linked record chains are followed, extended and unlinked in a file held in
 * memory. FollowLinks builds the chains that the unlink tests then take apart, and links are read
 * back directly to see the result. Damaged chains must end in an error code.
 */
#include "engine/storage/record_chain.h"

#include <gtest/gtest.h>

#include "engine/files/db_header.h"
#include "tests/support/memory_record_store.h"
#include "tests/support/post_office_fixture.h"

namespace po {
namespace {

using test::FatalCodeOf;
using test::MemoryRecordStore;

constexpr DBP kHead = header::kFirstRemote;

class RecordChainTest : public ::testing::Test {
 protected:
  void SetUp() override { file_.BeginUpdate(); }
  MemoryRecordStore file_{1024};
};

TEST_F(RecordChainTest, FollowLinksMakesTheMissingRecordsAndReusesTheOthers) {
  // The store starts at 1024 and each new record takes 20 bytes, which gives 1024, 1044 and 1064.
  const DBP third = FollowLinks(kHead, 20, 3, file_);
  const DBP first = file_.ReadLong(kHead);
  const DBP second = file_.ReadLong(first);
  EXPECT_EQ(first, 1024u);
  EXPECT_EQ(second, 1044u);
  EXPECT_EQ(third, 1064u);
  EXPECT_EQ(file_.ReadLong(third), 0u);
  const std::uint32_t end = file_.End();
  EXPECT_EQ(FollowLinks(kHead, 20, 2, file_), second);
  EXPECT_EQ(file_.End(), end);
  // Zero steps give the head itself, and no record is made.
  EXPECT_EQ(FollowLinks(kHead, 20, 0, file_), kHead);
}

TEST_F(RecordChainTest, UnlinkGivesTheChangedLinkForTheHeadTheMiddleAndTheTail) {
  const DBP a = FollowLinks(kHead, 8, 1, file_);
  const DBP b = FollowLinks(kHead, 8, 2, file_);
  const DBP c = FollowLinks(kHead, 8, 3, file_);
  EXPECT_EQ(UnlinkFromChain(kHead, b, file_), a);
  EXPECT_EQ(file_.ReadLong(a), c);
  EXPECT_EQ(file_.ReadLong(b), c);  // the record itself is left as it was
  // The record has already left the chain, and 0 says that it was not found.
  EXPECT_EQ(UnlinkFromChain(kHead, b, file_), 0u);
  EXPECT_EQ(UnlinkFromChain(kHead, a, file_), kHead);
  EXPECT_EQ(file_.ReadLong(kHead), c);
  EXPECT_EQ(UnlinkFromChain(kHead, c, file_), kHead);
  EXPECT_EQ(file_.ReadLong(kHead), 0u);
}

TEST_F(RecordChainTest, ADamagedChainIsAClearErrorNeverAWildWriteOrAnEndlessWalk) {
  const DBP a = FollowLinks(kHead, 8, 2, file_);
  file_.WriteLong(a, file_.ReadLong(kHead));  // the second record links back to the first
  // No record has the id 4000, so the search cannot end on a match and has to notice the loop.
  EXPECT_EQ(FatalCodeOf([&] { UnlinkFromChain(kHead, 4000, file_); }), err::kBadRecordId);
  file_.BeginUpdate();
  file_.WriteLong(a, 0x00200000);  // past the end of the file
  const std::uint64_t written = file_.bytes_written();
  EXPECT_EQ(FatalCodeOf([&] { FollowLinks(kHead, 8, 5, file_); }), err::kBadRecordId);
  // The bad link is found before anything is written through it.
  EXPECT_EQ(file_.bytes_written(), written);
}

}  // namespace
}  // namespace po
