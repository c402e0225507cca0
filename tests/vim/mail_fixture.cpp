/*
 * Builds a post office with known mail and wraps the VIM calls that list, find, open and read it.
 * The constructor works as the engine's users first: folders, then messages in a fixed order,
 * because the tests compare whole lists and the forward needs the stored place of the message it
 * attaches. Only then does it open the VIM session and the container that the helpers share. Find
 * pairs two listings to turn a subject into a reference, which OpenMessage and the container calls
 * take.
 */
#include "tests/vim/mail_fixture.h"

#include <cstring>

#include "engine/base/date_time.h"
#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "tests/support/message_poster.h"

namespace po::vim {
namespace {

// Used as a recipient's kind, this files the message in the author's own folder of that name.
constexpr std::uint32_t kOwnFolder = 256;
constexpr AttributeCode kReadMark = 0x2000000D;

// A failed post is reported with its subject but does not stop the set-up. The result carries the
// slot and sequence by which another message can attach this one.
test::PostedMessage Post(const std::string& directory, const char* author, const test::MessageToPost& plan) {
  const test::PostedMessage posted = test::PostMessage(directory, author, "pw", plan);
  EXPECT_EQ(posted.error, 0) << plan.subject;
  return posted;
}

// Runs `work` in an engine session logged in as `name`.
template <typename Work>
void AsUser(const char* directory, const char* name, Work&& work) {
  Session* session = CreateSession(directory);
  // ASSERT_EQ returns from this function only, so a failed login skips the work while the caller
  // goes on.
  ASSERT_EQ(LoginSession(session, name, "pw"), 0) << name;
  // The objects opened by the work belong to its own scope and are released when it returns,
  // before the session is logged out and deleted.
  work(session);
  LogoutSession(session);
  DeleteSession(session);
}

}  // namespace

std::string MailTest::BudgetText() {
  std::string text;
  for (int i = 0; text.size() < 1000; ++i) text += "Line " + std::to_string(i) + " of the budget.\r\n";
  text.resize(1000);
  return text;
}

MailTest::MailTest() {
  // The folders have to exist before the posts further down that name "Projects" and "Drafts".
  AsUser(path(), kBrown, [](Session* brown) {
    OwnedObject folders(OpenObject(brown, nullptr, object_type::kFolders));
    for (const char* title : {"Drafts", "Message Log", "Trash", "Projects"}) {
      EXPECT_EQ(AddNamedEntry(folders.get(), title), 0) << title;
    }
  });
  const std::string directory = path();

  test::MessageToPost budget;
  budget.subject = "Budget report";
  budget.items = {{1, "Body", BudgetText()}};
  budget.recipients = {{kBrown, 8}, {kSmith, 0x800}};
  budget.priority = 2;
  // The parts are day, month and year after 2000, so this is 1 March 2005. The date range tests
  // rely on this date and on that of "Lunch plans".
  budget.date = DateStamp::FromParts(1, 3, 5).Packed();
  budget.time = TimeStamp::FromParts(9, 30, 0).Packed();
  const test::PostedMessage stored_budget = Post(directory, kSmith, budget);

  test::MessageToPost lunch;
  lunch.subject = "Lunch plans";
  lunch.items = {{3, "notes.txt 3/14/05 9:05", "file bytes"}};
  lunch.recipients = {{kBrown, 8}};
  // The engine's value for low; the VIM priority selector counts low as 0.
  lunch.priority = 1;
  lunch.receipt = true;
  lunch.date = DateStamp::FromParts(10, 3, 5).Packed();
  Post(directory, kSmith, lunch);

  test::MessageToPost forward;
  forward.subject = "Fwd: Budget";
  forward.items = {{1, "Note", "See below."}};
  // Slot and sequence name the stored budget message, which is why it is posted first and its
  // result kept.
  forward.attached = test::StoredMessage{stored_budget.slot, stored_budget.sequence};
  forward.recipients = {{kBrown, 8}};
  Post(directory, kSmith, forward);

  test::MessageToPost scan;
  scan.subject = "Scan";
  scan.items = {{4, "Page", std::string(600, 'F')}, {2, "Picture", std::string(100, 'I')}};
  scan.recipients = {{kBrown, 8}};
  Post(directory, kSmith, scan);

  test::MessageToPost question;
  question.subject = "Question";
  question.items = {{1, "Text", "Are we on?"}};
  question.recipients = {{kSmith, 8}};
  question.receipt = true;
  Post(directory, kBrown, question);
  AsUser(path(), kSmith, [](Session* smith) {
    OwnedObject inbox(OpenObject(smith, nullptr, object_type::kInbox));
    FirstEntry(inbox.get());
    OwnedObject messages(OpenObject(smith, inbox.get(), object_type::kMessages));
    // The question is the last message posted to kSmith so far, so it is the last entry. The inbox
    // had to be positioned first for its messages to be opened.
    ASSERT_NE(LastEntry(messages.get()), 0u);
    const std::uint16_t read = 1;
    // Marking the question read, with its receipt asked for, is what brings the fifth message into
    // the reader's inbox. It must follow the four posts above to be the newest there.
    EXPECT_EQ(SetAttribute(messages.get(), kReadMark, &read), 0);
  });

  for (const char* plan_title : {"Plan A", "Plan B"}) {
    test::MessageToPost plan;
    plan.subject = plan_title;
    plan.recipients = {{"Projects", kOwnFolder}};
    Post(directory, kBrown, plan);
  }
  test::MessageToPost draft;
  draft.subject = "Draft one";
  draft.recipients = {{"Drafts", kOwnFolder}};
  Post(directory, kBrown, draft);

  // The VIM session starts after all posting, so the container finds the complete mail when it
  // opens.
  session_ = Open("Ann Brown", "pw");
  EXPECT_EQ(VIMOpenMessageContainer(session_, nullptr, &container_), 0u);
}

MailTest::~MailTest() = default;

std::vector<VimRef> MailTest::Enumerate(std::uint32_t selector, const void* value, std::uint32_t flags,
                                        std::int32_t skip) {
  std::vector<VimRef> found;
  VimRef position{0, 0};
  // The first step is the caller's skip; the later ones go one message at a time in the same
  // direction. A skip of -1 from position {0, 0} thus lists from newest to oldest.
  for (std::int32_t step = skip;; step = skip >= 0 ? 1 : -1) {
    VimRef reference{};
    VimAttrDesc descriptor{76, sizeof reference, &reference};
    std::uint16_t count = 1;
    std::uint16_t more = 0;
    const VimStatus status = VIMEnumerateMessages(container_, &position, step, 1, &descriptor, &count, selector,
                                                  value, flags, &more);
    EXPECT_EQ(status, 0u);
    // EXPECT_EQ does not leave the loop, so a failed call has to end it here.
    if (status != 0 || count == 0) break;
    found.push_back(reference);
    if (more == 0) break;
  }
  return found;
}

std::vector<std::string> MailTest::Subjects(std::uint32_t selector, const void* value, std::uint32_t flags,
                                            std::int32_t skip) {
  std::vector<std::string> subjects;
  VimRef position{0, 0};
  char subject[5][64] = {};
  VimAttrDesc descriptor{91, sizeof subject[0], subject};
  for (std::int32_t step = skip;; step = skip >= 0 ? 1 : -1) {
    // The call overwrites the count with the number delivered, so the room for five is stated
    // again each round.
    std::uint16_t count = 5;
    std::uint16_t more = 0;
    const VimStatus status = VIMEnumerateMessages(container_, &position, step, 1, &descriptor, &count, selector,
                                                  value, flags, &more);
    EXPECT_EQ(status, 0u);
    if (status != 0) break;
    // Only the first `count` elements belong to this batch; those behind them may still hold the
    // one before.
    for (std::uint16_t i = 0; i < count; ++i) subjects.emplace_back(subject[i]);
    if (more == 0 || count == 0) break;
  }
  return subjects;
}

// Lists references and subjects separately and matches them by index, which holds as long as the
// mail does not change in between. The first of several equal subjects wins.
VimRef MailTest::Find(const std::string& subject, std::uint32_t selector, const void* value) {
  const std::vector<VimRef> references = Enumerate(selector, value);
  const std::vector<std::string> subjects = Subjects(selector, value);
  for (std::size_t i = 0; i < subjects.size() && i < references.size(); ++i) {
    if (subjects[i] == subject) return references[i];
  }
  return VimRef{0, 0};
}

VimHandle MailTest::OpenMessage(const VimRef& reference) {
  VimHandle message = VIM_NO_HANDLE;
  EXPECT_EQ(VIMOpenMessage(container_, reference, nullptr, &message), 0u);
  return message;
}

std::vector<VimItemRecord> MailTest::Items(VimHandle message, std::uint32_t selector, std::uint32_t item_class) {
  // Room for ten items; `more` is not looked at, so a message with more would come back cut.
  std::vector<VimItemRecord> records(10);
  VimRef position{0, 0};
  std::uint16_t count = 10;
  std::uint16_t more = 0;
  EXPECT_EQ(VIMEnumerateMessageItems(message, &position, 1, &count, records.data(), selector, &item_class, &more),
            0u);
  records.resize(count);
  return records;
}

std::string MailTest::ReadStreamToEnd(VimHandle stream, std::uint32_t piece_size, VimStatus* last) {
  std::string piece(piece_size, 0);
  std::string read;
  VimBufferDesc desc{piece_size, piece.data(), 0, nullptr};
  while ((*last = VIMReadItemStream(stream, &desc)) == 0) {
    read.append(piece.data(), desc.size);
    // The size goes in as the room and comes back as the bytes delivered. Without this a short
    // piece would shrink every read after it.
    desc.size = piece_size;
  }
  return read;
}

void MailTest::PostToBrown(const std::string& subject, const std::string& text) {
  test::MessageToPost plan;
  plan.subject = subject;
  // An empty text posts a message without any item.
  if (!text.empty()) plan.items = {{1, "Body", text}};
  plan.recipients = {{kBrown, 8}};
  Post(path(), kSmith, plan);
}

}  // namespace po::vim
