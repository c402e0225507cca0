/*
 * Checks that a ProgressNotifier counts its work down and reports its beginning, each step and its
 * end to the session's callback. The callback copies the values into g_seen, because the notifier
 * itself is gone when the test looks at them.
 */
#include "engine/base/progress_notifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace po {
namespace {

struct Seen {
  ProgressKind kind;
  ProgressState state;
  std::int32_t remaining;
};
std::vector<Seen> g_seen;

std::int16_t Record(ProgressNotifier* notice) {
  g_seen.push_back({notice->kind(), notice->state(), notice->remaining()});
  // Differs from the 1 that Step answers without a callback, so the test can tell whose answer it
  // gets.
  return 7;
}

TEST(ProgressNotifierTest, WithoutCallbackStepAnswersOneAndCountsDown) {
  ProgressNotifier notice(nullptr, ProgressKind::kDeliverMessage, nullptr, 10);
  EXPECT_EQ(notice.Step(3), 1);
  EXPECT_EQ(notice.remaining(), 7);
  EXPECT_EQ(notice.state(), ProgressState::kStep);

  ProgressNotifier uncounted(nullptr, ProgressKind::kAddItem, nullptr, 0);
  // A total of 0 stays at 0 and does not fall to -5.
  uncounted.Step(5);
  EXPECT_EQ(uncounted.remaining(), 0);
}

TEST(ProgressNotifierTest, SessionCallbackSeesBeginStepsAndEnd) {
  Session session("dir", "", 0, 0);
  session.set_progress_callback(Record);
  g_seen.clear();
  {
    int work = 0;
    // The inner block ends the notifier's life, and its destructor makes the third report.
    ProgressNotifier notice(&session, ProgressKind::kChangePassword, &work, 4);
    EXPECT_EQ(notice.data(), &work);
    EXPECT_EQ(notice.Step(1), 7);
  }
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].state, ProgressState::kBegun);
  EXPECT_EQ(g_seen[0].remaining, 4);
  EXPECT_EQ(g_seen[1].state, ProgressState::kStep);
  EXPECT_EQ(g_seen[1].remaining, 3);
  EXPECT_EQ(g_seen[2].state, ProgressState::kEnded);
  EXPECT_EQ(g_seen[2].kind, ProgressKind::kChangePassword);
}

}  // namespace
}  // namespace po
