// A station's cached view of the message store going stale: another
// station frees a message and stores a new one in its slot, elsewhere in
// msgvault. A record loaded by slot and sequence number must then be read
// afresh, not refused through the old slot table page (a refusal made a
// delete take out the link but keep the record's reference: a message
// lost and its space leaked).

#include <gtest/gtest.h>

#include <cstring>

#include "engine/flat/flat_api.h"
#include "messages/lists/msg.h"
#include "messages/record/head_buf.h"
#include "tests/reliability/reliability_office.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

class StaleCacheTest : public ReliabilityTest {
 protected:
  void SetUp() override { BuildOffice(); }

  // A message of `size` bytes of text to Smith.
  PostedMessage Post(const std::string& subject, std::size_t size = 0) {
    MessageToPost message;
    message.subject = subject;
    if (size != 0) message.items = {{1, "Text", std::string(size, 't')}};
    message.recipients = {{"Smith, Mary Ann", 8}};
    const PostedMessage posted = PostMessage(directory(), "Okafor, Chidi", "baobab", message);
    EXPECT_EQ(posted.error, err::kOk);
    return posted;
  }

  // Smith deletes the inbox message of that subject at another station.
  void DeleteAtAnotherStation(const std::string& subject) {
    Session* session = CreateSession(directory().c_str());
    ASSERT_EQ(LoginSession(session, "Smith, Mary Ann", "tulip"), err::kOk);
    EngineObject* inbox = OpenObject(session, nullptr, object_type::kInbox);
    EngineObject* messages = OpenObject(session, inbox, object_type::kMessages);
    ASSERT_NE(FindEntry(messages, msg_attr::kSubject, subject.c_str(), find_mode::kExact), 0u);
    EXPECT_EQ(DeleteEntry(messages), err::kOk);
    CloseObject(messages);
    CloseObject(inbox);
    LogoutSession(session);
    DeleteSession(session);
  }
};

TEST_F(StaleCacheTest, ARecordStoredWhereAnotherWasFreedIsReadAfresh) {
  Session* reader = CreateSession(directory().c_str());
  ASSERT_EQ(LoginSession(reader, "Brown, Robert", "oak"), err::kOk);
  const PostedMessage first = Post("First");
  ASSERT_NE(HeadBuf(reader, first.slot, first.sequence).Load(), 0) << "the reader caches the slot and its block";

  DeleteAtAnotherStation("First");
  // Too long for the freed space: stored elsewhere, in the same slot.
  const PostedMessage second = Post("Second", 4000);
  ASSERT_EQ(second.slot, first.slot) << "the freed slot is taken again";

  HeadBuf record(reader, second.slot, second.sequence);
  EXPECT_NE(record.Load(), 0);
  EXPECT_EQ(record.AdjustRefCount(1), err::kOk);
  EXPECT_EQ(record.AdjustRefCount(-1), err::kOk);
  LogoutSession(reader);
  DeleteSession(reader);
  const PostOfficeCheck check = Check();
  EXPECT_TRUE(check.Clean()) << check.Report();
}

}  // namespace
}  // namespace po::test
