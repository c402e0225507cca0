// The engine's factory opens the message layer's lists by type code.

#include <gtest/gtest.h>

#include "messages/record/stream_entry.h"
#include "tests/messages/compose_fixture.h"

namespace po::test {
namespace {

class MessageObjectsTest : public ComposeTest {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(MessageObjectsTest, ItemsStreamsAndAttachedMessagesOpenUnderAMessage) {
  for (ObjectType type : {object_type::kItems, object_type::kContentStreams, object_type::kAttachedMessages}) {
    SCOPED_TRACE(type);
    // These lists work on the record of the message they are opened under, so the factory answers
    // null when there is no parent.
    EXPECT_EQ(Open(nullptr, type), nullptr) << "no record to list without a message";
    Object list = Open(message_.get(), type);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetObjectType(list.get()), type);
    EXPECT_EQ(CountEntries(list.get()), 0u);
  }
}

TEST_F(MessageObjectsTest, AnAttachedEntrysFlagWordIsAnAttribute) {
  Object attached = Open(message_.get(), object_type::kAttachedMessages);
  ASSERT_EQ(As<ForSeg>(attached).Add(nullptr, 0, nullptr), err::kOk);
  // Writes the field directly in the entry, and the attribute must then give the same value: the
  // flag word is the entry's sub-stream field and not a separate copy.
  StreamEntry(As<ForSeg>(attached).CurrentEntryField()).set_sub_stream(1);
  std::uint16_t flag = 0;
  EXPECT_EQ(GetAttribute(attached.get(), 0x00080000, &flag, sizeof flag), err::kOk);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(DeleteEntry(attached.get()), err::kOk);
  EXPECT_EQ(CountEntries(attached.get()), 0u);
}

TEST_F(MessageObjectsTest, AMessageCarriesAtMostThirtyTwoAttachedMessages) {
  Object attached = Open(message_.get(), object_type::kAttachedMessages);
  EXPECT_EQ(GetMaxCount(attached.get()), 32u);
  for (int n = 0; n < 32; ++n) ASSERT_EQ(As<ForSeg>(attached).Add(nullptr, 0, nullptr), err::kOk) << n;
  // The thirty-third entry is refused with the error for a full list, and the count stays at 32,
  // so the refused call leaves no half-made entry.
  EXPECT_EQ(As<ForSeg>(attached).Add(nullptr, 0, nullptr), err::kFull);
  EXPECT_EQ(CountEntries(attached.get()), 32u);
}

}  // namespace
}  // namespace po::test
