// The lists kept in memory: meQueue's numbered nodes and UseCount's uses.

#include <gtest/gtest.h>

#include <vector>

#include "messages/lists/me_queue.h"
#include "tests/support/post_office_fixture.h"

namespace po::test {
namespace {

class InMemoryListsTest : public PostOfficeTest {
 protected:
  InMemoryListsTest() { session_->set_login_state(1); }

  // Walks the list with its own cursor, so a caller's current node is lost and has to be set again
  // afterwards. Id 0 ends the walk, which works because the nodes are numbered from 1.
  static std::vector<std::uint32_t> Values(meQueue& list) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t id = list.FirstId(); id != 0; id = list.NextId()) {
      std::uint32_t value = 0;
      list.GetAttribute(0, &value, sizeof value);
      values.push_back(value);
    }
    return values;
  }

  // The initializer runs before the constructor body, which already needs the session to set its
  // login state.
  std::unique_ptr<Session> session_ = NewSession();
};

TEST_F(InMemoryListsTest, NodesAreNumberedOnceAndFoundByValueOrId) {
  meQueue list(session_.get());
  EXPECT_EQ(list.kind(), 1u);
  for (std::uint32_t value : {10u, 20u, 30u}) ASSERT_EQ(list.Add(nullptr, value, nullptr), 0);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Current(), 3u) << "the new node is current";
  EXPECT_EQ(Values(list), (std::vector<std::uint32_t>{10, 20, 30}));

  const std::uint32_t twenty = 20;
  // Find answers with the matched attribute, not with the node's id: searching by value gives 20
  // while the current node is 2.
  EXPECT_EQ(list.Find(MakeAttribute(0, 2), &twenty, 0), 20u);
  EXPECT_EQ(list.Current(), 2u);
  ASSERT_EQ(list.Delete(), 0);
  EXPECT_EQ(list.Current(), 1u) << "the first becomes current";
  // Nodes 1 and 3 are left, yet the new one is numbered 4: the counter goes on from the highest id
  // given out, not from the count.
  ASSERT_EQ(list.Add(nullptr, 40, nullptr), 0);
  EXPECT_EQ(list.Current(), 4u) << "ids are never reused";
  const std::uint32_t id = 3;
  EXPECT_EQ(list.Find(kRecordIdAttribute, &id, 0), 3u);
  const std::uint32_t missing = 99;
  EXPECT_EQ(list.Find(MakeAttribute(0, 2), &missing, 0), 0u);
  EXPECT_EQ(list.Current(), 0u) << "not found: no current node";
  EXPECT_EQ(list.Delete(), -1);
  EXPECT_EQ(list.NextId(), 0u);

  // The failed Find left no current node, so the cursor is put on the first one before
  // SetAttribute.
  list.FirstId();
  const std::uint32_t changed = 11;
  ASSERT_EQ(list.SetAttribute(0, &changed), 0);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.FirstId(), 0u);
  ASSERT_EQ(list.Add(nullptr, 50, nullptr), 0);
  EXPECT_EQ(list.Current(), 5u) << "the id counter survives Clear";
}

TEST_F(InMemoryListsTest, AValueAddedAgainGainsAUseAndGoesWithItsLast) {
  UseCount list(session_.get());
  ASSERT_EQ(list.Add(nullptr, 7, nullptr), 0);
  // The -1 only says that no new node was made; the value now has two uses, which the two deletes
  // below take away one by one.
  EXPECT_EQ(list.Add(nullptr, 7, nullptr), -1) << "already there: one more use";
  ASSERT_EQ(list.Add(nullptr, 8, nullptr), 0);
  EXPECT_EQ(list.Count(), 2u);
  // Brings the cursor back to 7, since the value added last is 8. Count tells distinct values, so
  // it stays 2 until the second use of 7 is gone.
  list.FirstId();
  ASSERT_EQ(list.Delete(), 0);
  EXPECT_EQ(list.Count(), 2u) << "one use left";
  list.FirstId();
  ASSERT_EQ(list.Delete(), 0);
  EXPECT_EQ(Values(list), std::vector<std::uint32_t>{8});
  UseCount empty(session_.get());
  EXPECT_EQ(empty.Delete(), -1);
}

}  // namespace
}  // namespace po::test
