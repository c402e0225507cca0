// The message container calls on a builder post office with mail:
// opening, enumerating messages with every selector and resuming from
// positions, folders, filing and removing, and the new-mail checks.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/vim/mail_fixture.h"
#include "vim/vim_status.h"

namespace po::vim {
namespace {

using Strings = std::vector<std::string>;

// Oldest first. The last entry is only the beginning of the receipt's subject, so lists are
// compared with it after Cut.
const Strings kInbox = {"Budget report", "Lunch plans", "Fwd: Budget", "Scan", "Receipt of"};

// The inbox subjects with the receipt's date cut off.
Strings Cut(Strings subjects) {
  for (std::string& s : subjects) {
    // rfind from position 0 matches only at the very start, so a subject with these words further
    // in stays whole.
    if (s.rfind("Receipt of", 0) == 0) s = "Receipt of";
  }
  return subjects;
}

// Writes one record of 12 bytes: the tag at 0, the date at 4, the time at 8. The date has the year
// in its high word, then month and day, so 1 March 2005 becomes 0x07D50301. memcpy is used because
// a byte array need not be aligned for 32-bit values.
[[maybe_unused]] std::uint8_t* DateRecord(std::uint8_t* at, int year, int month, int day) {
  const std::uint32_t tag = 45;
  const std::uint32_t date = static_cast<std::uint32_t>(year) << 16 | static_cast<std::uint32_t>(month) << 8 |
                             static_cast<std::uint32_t>(day);
  const std::uint32_t time = 0xFFFFFFFFu;
  std::memcpy(at, &tag, 4);
  std::memcpy(at + 4, &date, 4);
  std::memcpy(at + 8, &time, 4);
  return at;
}

using MessageContainerTest = MailTest;

TEST_F(MessageContainerTest, OpeningChecksItsArguments) {
  // Starts with a value that is no result, so the check below proves that a refused call resets
  // the handle.
  VimHandle other = 77;
  EXPECT_EQ(VIMOpenMessageContainer(session_, "Inbox", &other), St(16));
  EXPECT_EQ(other, VIM_NO_HANDLE);
  EXPECT_EQ(VIMOpenMessageContainer(VIM_NO_HANDLE, nullptr, &other), St(5));
  EXPECT_EQ(VIMOpenMessageContainer(session_, nullptr, nullptr), St(5));
  // Any handle of the session will do.
  ASSERT_EQ(VIMOpenMessageContainer(container_, nullptr, &other), 0u);
  EXPECT_EQ(VIMCloseMessageContainer(other), 0u);
  // A handle closed once is refused the second time, with the same status as a handle of another
  // kind in the next check.
  EXPECT_EQ(VIMCloseMessageContainer(other), St(10));
  EXPECT_EQ(VIMCloseMessageContainer(session_), St(10));

  VimHandle office = Open("HEADOFFICE", "Secret");
  // This login gives a valid session, yet neither a container nor a message file can be opened
  // from it. The second code sets the refusal apart from the plain St(10) for a wrong handle.
  EXPECT_EQ(VIMOpenMessageContainer(office, nullptr, &other), St(10, -13));
  EXPECT_EQ(VIMOpenMessageFromFile(office, "any.arc", &other), St(10, -13));
}

TEST_F(MessageContainerTest, EnumeratesTheInboxInBothDirections) {
  EXPECT_EQ(Cut(Subjects()), kInbox);
  Strings newest_first(kInbox.rbegin(), kInbox.rend());
  // With skip -1 the position {0, 0} stands for the end of the list, so the newest message comes
  // first.
  EXPECT_EQ(Cut(Subjects(58, nullptr, 0, -1)), newest_first);
}

TEST_F(MessageContainerTest, SelectorsPickTheirMessages) {
  // A range is two date records side by side, the start at byte 0 and the end at byte 12. "Budget
  // report" is dated on the first day of this range, so the start day counts.
  std::uint8_t early[24];
  DateRecord(early, 2005, 3, 1);
  DateRecord(early + 12, 2005, 3, 5);
  std::uint8_t later[24];
  DateRecord(later, 2005, 3, 5);
  // The range ends on the very day of "Lunch plans", so the end day counts as well. It starts on 5
  // March, which leaves out the message of 1 March.
  DateRecord(later + 12, 2005, 3, 10);
  // These are VIM's priorities. The receipt rows in the table borrow the same variables just for
  // their numbers: 1 finds the message that asked for a receipt, 2 finds none.
  const std::uint16_t low = 0, normal = 1, high = 2;
  struct Case {
    const char* what;
    std::uint32_t selector;
    const void* value;
    std::uint32_t flags;
    Strings subjects;
  };
  // The author rows show that the receipt counts as mail from its sender, since the whole inbox is
  // expected. The message log row also takes in the reader's messages filed in "Projects" and
  // "Drafts", in the order of posting.
  const Case cases[] = {
      {"date range", 19, early, 0, {"Budget report"}},
      {"date range ending on a day", 19, later, 0, {"Lunch plans"}},
      {"author in any case", 34, "JOHN smith", 0, kInbox},
      {"author nobody is", 34, "Ann Brown", 0, {}},
      {"high priority", 71, &high, 0, {"Budget report"}},
      {"low priority", 71, &low, 0, {"Lunch plans"}},
      {"normal priority", 71, &normal, 0, {"Fwd: Budget", "Scan", "Receipt of"}},
      {"receipt wanted", 79, &high, 0, {}},
      {"receipt wanted", 79, &normal, 0, {"Lunch plans"}},
      {"subject contained, any case", 91, "bUdGeT", 0, {"Budget report", "Fwd: Budget"}},
      {"receipts", 98, "vim_rtrc", 0, {"Receipt of"}},
      {"non-delivery reports", 98, "VIM_NDLR", 0, {}},
      {"mail", 98, "VIM_MAIL", 0, {"Budget report", "Lunch plans", "Fwd: Budget", "Scan"}},
      {"another type", 98, "VIM_FORM", 0, {}},
      {"unread only", 58, nullptr, 1, kInbox},
      {"drafts", 23, nullptr, 0, {"Draft one"}},
      {"message log", 83, nullptr, 0, {"Question", "Plan A", "Plan B", "Draft one"}},
      {"a folder by name", 256, "Projects", 0, {"Plan A", "Plan B"}},
      {"an empty folder", 256, "Trash", 0, {}},
  };
  // All cases run on one container, so each also shows that an enumeration from {0, 0} starts
  // afresh, whatever selector was used before.
  for (const Case& c : cases) EXPECT_EQ(Cut(Subjects(c.selector, c.value, c.flags)), c.subjects) << c.what;
}

TEST_F(MessageContainerTest, UnreadOnlyLeavesReadMessagesOut) {
  // The status comes from the marking alone: had Find come back empty, its {0, 0} would be refused
  // here and the test would stop.
  ASSERT_EQ(VIMMarkMessageAsRead(container_, Find("Lunch plans")), 0u);
  // Flag 1 leaves out what has been read; the same call with flag 0 still lists the whole inbox.
  EXPECT_EQ(Cut(Subjects(58, nullptr, 1)), (Strings{"Budget report", "Fwd: Budget", "Scan", "Receipt of"}));
  EXPECT_EQ(Cut(Subjects(58, nullptr, 0)), kInbox);
}

TEST_F(MessageContainerTest, RefusedEnumerationsLeaveTheContainerUsable) {
  char subject[64];
  VimAttrDesc descriptor{91, sizeof subject, subject};
  struct Case {
    const char* what;
    VimRef position;
    std::int32_t skip;
    std::uint32_t selector;
    const void* value;
    VimStatus status;
  };
  // From {0, 0} only a step of one in either direction is allowed. 0x1003A has 58 in its low word
  // and is still refused, so the selector is compared in full. St(12) stands for a selector that
  // is not known, St(16) for one that is known but not served here.
  const Case cases[] = {
      {"position 0 with skip 2", {0, 0}, 2, 58, nullptr, St(5)},
      {"position 0 with skip 0", {0, 0}, 0, 58, nullptr, St(5)},
      {"a folder id in the position", {0, 3}, 1, 58, nullptr, St(5)},
      {"a stale position", {0x7FFF0, 0}, 1, 58, nullptr, St(1)},
      {"an unknown folder", {0, 0}, 1, 256, "Nowhere", St(19)},
      {"no folder name", {0, 0}, 1, 256, nullptr, St(19)},
      {"a selector with a high word", {0, 0}, 1, 0x1003A, nullptr, St(12)},
      {"an unknown selector", {0, 0}, 1, 5, nullptr, St(12)},
      {"a selector not served", {0, 0}, 1, 42, nullptr, St(16)},
      {"a selector without its value", {0, 0}, 1, 91, nullptr, St(5)},
  };
  for (const Case& c : cases) {
    VimRef position = c.position;
    // Position, count and flag are set anew for every case, because the call may write to each of
    // them.
    std::uint16_t count = 1;
    std::uint16_t more = 9;
    EXPECT_EQ(VIMEnumerateMessages(container_, &position, c.skip, 1, &descriptor, &count, c.selector, c.value, 0,
                                   &more),
              c.status)
        << c.what;
  }
  VimRef position{0, 0};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  // One attribute is asked for without a descriptor to put it in.
  EXPECT_EQ(VIMEnumerateMessages(container_, &position, 1, 1, nullptr, &count, 58, nullptr, 0, &more), St(5));
  EXPECT_EQ(VIMEnumerateMessages(session_, &position, 1, 1, &descriptor, &count, 58, nullptr, 0, &more), St(10));
  // After all the refusals the same container still lists the complete inbox from its start.
  EXPECT_EQ(Cut(Subjects()), kInbox);
}

TEST_F(MessageContainerTest, PositionsResumeAndBatchesFillTheirElements) {
  const std::vector<VimRef> all = Enumerate();
  ASSERT_EQ(all.size(), 5u);
  // A batch of three: element n of each descriptor at buffer + n * size.
  char subjects[3][40];
  VimRef references[3];
  std::uint16_t unread[3];
  // The filler makes bytes that the call did not write stand out.
  std::memset(subjects, '#', sizeof subjects);
  VimAttrDesc descriptors[] = {{91, sizeof subjects[0], subjects},
                               {76, sizeof references[0], references},
                               {103, sizeof unread[0], unread}};
  VimRef position{0, 0};
  std::uint16_t count = 3;
  std::uint16_t more = 0;
  ASSERT_EQ(VIMEnumerateMessages(container_, &position, 1, 3, descriptors, &count, 58, nullptr, 0, &more), 0u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(more, 1);
  EXPECT_STREQ(subjects[1], "Lunch plans");
  // sizeof counts the closing zero, so index 12 is the first byte after the 11 letters and their
  // zero.
  EXPECT_EQ(subjects[1][sizeof "Lunch plans"], '#') << "nothing past the text and its zero";
  EXPECT_EQ(references[2].id, all[2].id);
  // Context 0 means the inbox; a reference into a folder has another value there.
  EXPECT_EQ(references[2].context, 0u);
  EXPECT_EQ(unread[0], 1);
  EXPECT_EQ(position.id, all[2].id);
  // The next batch goes on from the last one returned.
  count = 3;
  ASSERT_EQ(VIMEnumerateMessages(container_, &position, 1, 3, descriptors, &count, 58, nullptr, 0, &more), 0u);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(more, 0);
  EXPECT_STREQ(subjects[0], "Scan");
  // Skip 0 from a position delivers the message there; skip -2 goes back.
  position = all[3];
  count = 1;
  ASSERT_EQ(VIMEnumerateMessages(container_, &position, 0, 1, descriptors, &count, 58, nullptr, 0, &more), 0u);
  EXPECT_STREQ(subjects[0], "Scan");
  position = all[3];
  ASSERT_EQ(VIMEnumerateMessages(container_, &position, -2, 1, descriptors, &count, 58, nullptr, 0, &more), 0u);
  EXPECT_STREQ(subjects[0], "Lunch plans");
  // A position whose message fails the selector is refused unless the
  // container returned it last.
  position = all[3];
  // "Scan" does not contain "Budget", so this position lies outside what the selector delivers.
  EXPECT_EQ(VIMEnumerateMessages(container_, &position, 0, 1, descriptors, &count, 91, "Budget", 0, &more), St(1));
  // The id of another list's message names no message of the inbox.
  position = VimRef{Find("Plan A", 256, "Projects").id, 0};
  EXPECT_EQ(VIMEnumerateMessages(container_, &position, 0, 1, descriptors, &count, 58, nullptr, 0, &more), St(1));
  // A message removed since is a stale position.
  ASSERT_EQ(VIMRemoveMessage(container_, all[1]), 0u);
  position = all[1];
  EXPECT_EQ(VIMEnumerateMessages(container_, &position, 0, 1, descriptors, &count, 58, nullptr, 0, &more), St(1));
}

TEST_F(MessageContainerTest, FoldersAreEnumeratedByTitle) {
  char titles[6][16];
  std::memset(titles, '#', sizeof titles);
  // Folder positions are a plain number, not a reference with a context.
  std::uint32_t position = 0;
  std::uint16_t count = 6;
  std::uint16_t more = 0;
  ASSERT_EQ(VIMEnumerateFolders(container_, 256, &position, 1, sizeof titles[0], titles, &count, &more), 0u);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(more, 0);
  Strings found;
  for (int i = 0; i < count; ++i) found.emplace_back(titles[i]);
  // Sorted by title, not by creation: the fixture made "Trash" before "Projects".
  EXPECT_EQ(found, (Strings{"Drafts", "Message Log", "Projects", "Trash"}));
  // A title that does not fit leaves its element as it was.
  std::memset(titles, '#', sizeof titles);
  position = 0;
  count = 2;
  // With 7 bytes an element "Drafts" and its zero just fit, while "Message Log" does not. Elements
  // follow each other at the size passed in, so the second starts at titles[0] + 7, not in the
  // next row of the array.
  ASSERT_EQ(VIMEnumerateFolders(container_, 256, &position, 1, 7, titles, &count, &more), 0u);
  EXPECT_STREQ(titles[0], "Drafts");
  EXPECT_EQ(std::string(titles[0] + 7, 7), "#######");
  // Two of the four folders were asked for, so more remain. The title that did not fit is still
  // one of the two.
  EXPECT_EQ(more, 1);
  EXPECT_EQ(VIMEnumerateFolders(container_, 255, &position, 1, 16, titles, &count, &more), St(16));
  position = 0;
  EXPECT_EQ(VIMEnumerateFolders(container_, 256, &position, 2, 16, titles, &count, &more), St(5));
}

// The titles of the container's folders.
Strings FolderTitles(VimHandle container) {
  // Room for ten folders with titles of up to 31 characters. The buffer is zeroed, so a longer
  // title would show as an empty string.
  char titles[10][32] = {};
  std::uint32_t position = 0;
  std::uint16_t count = 10;
  std::uint16_t more = 0;
  EXPECT_EQ(VIMEnumerateFolders(container, 256, &position, 1, sizeof titles[0], titles, &count, &more), 0u);
  Strings found;
  for (int i = 0; i < count; ++i) found.emplace_back(titles[i]);
  return found;
}

TEST_F(MessageContainerTest, FilingAnInboxMessageMovesItIntoANewFolder) {
  const VimRef lunch = Find("Lunch plans");
  // No folder "Meals" exists yet; filing creates it. The message then leaves the inbox.
  ASSERT_EQ(VIMFileMessage(container_, lunch, "Meals"), 0u);
  EXPECT_EQ(FolderTitles(container_), (Strings{"Drafts", "Meals", "Message Log", "Projects", "Trash"}));
  EXPECT_EQ(Subjects(256, "Meals"), (Strings{"Lunch plans"}));
  EXPECT_EQ(Cut(Subjects()), (Strings{"Budget report", "Fwd: Budget", "Scan", "Receipt of"}));
}

TEST_F(MessageContainerTest, FilingAFolderMessageCopiesIt) {
  const VimRef plan = Find("Plan A", 256, "Projects");
  // The context is what tells a filed message from one in the inbox, and with it whether filing
  // copies or moves.
  ASSERT_NE(plan.context, 0u);
  ASSERT_EQ(VIMFileMessage(container_, plan, "Trash"), 0u);
  EXPECT_EQ(Subjects(256, "Trash"), (Strings{"Plan A"}));
  EXPECT_EQ(Subjects(256, "Projects"), (Strings{"Plan A", "Plan B"}));
}

TEST_F(MessageContainerTest, BadReferencesAreRefusedWithoutChanges) {
  // Both references are taken while everything is intact, so the refusals below come from how the
  // arguments are combined, not from stale ids.
  const VimRef lunch = Find("Lunch plans");
  const VimRef plan = Find("Plan A", 256, "Projects");
  const VimRef no_id{0, 0};
  EXPECT_EQ(VIMFileMessage(container_, no_id, "Meals"), St(5));
  EXPECT_EQ(VIMRemoveMessage(container_, no_id), St(5));
  EXPECT_EQ(VIMMarkMessageAsRead(container_, no_id), St(5));
  EXPECT_EQ(VIMFileMessage(container_, lunch, nullptr), St(5));
  EXPECT_EQ(VIMRemoveFiledMessage(container_, plan, nullptr), St(5));
  // A folder's name that is not the one the reference points into.
  EXPECT_EQ(VIMRemoveFiledMessage(container_, plan, "Trash"), St(5));
  EXPECT_EQ(VIMRemoveFiledMessage(container_, plan, "Nowhere"), St(5));
  // Ids of another list, of a deleted folder, of nothing.
  EXPECT_EQ(VIMRemoveMessage(container_, VimRef{lunch.id, plan.context}), St(5));
  // The context names no folder and this gives St(1). The call above names a real folder that
  // lacks the message, and the call below an id the inbox lacks; both give St(5).
  EXPECT_EQ(VIMFileMessage(container_, VimRef{lunch.id, 0x7FFF0}, "Meals"), St(1));
  EXPECT_EQ(VIMMarkMessageAsRead(container_, VimRef{0x7FFF0, 0}), St(5));
  // "Meals" is not in the list: a refused filing does not leave its new folder behind.
  EXPECT_EQ(FolderTitles(container_), (Strings{"Drafts", "Message Log", "Projects", "Trash"}));
  EXPECT_EQ(Subjects(256, "Projects"), (Strings{"Plan A", "Plan B"}));
  EXPECT_EQ(Cut(Subjects()), kInbox);
}

TEST_F(MessageContainerTest, RemovingTheLastMessageRemovesAUserFolderOnly) {
  // Both references are fetched before anything is removed. The second has to stay valid while
  // "Plan A" goes, since positions in the folder shift but ids do not.
  const VimRef plan_a = Find("Plan A", 256, "Projects");
  const VimRef plan_b = Find("Plan B", 256, "Projects");
  ASSERT_EQ(VIMRemoveFiledMessage(container_, plan_a, "Projects"), 0u);
  EXPECT_EQ(Subjects(256, "Projects"), (Strings{"Plan B"}));
  // VIMRemoveMessage takes a filed message as well, through the context of its reference and
  // without the folder's name. This was the last one, so the folder goes with it.
  ASSERT_EQ(VIMRemoveMessage(container_, plan_b), 0u);
  EXPECT_EQ(FolderTitles(container_), (Strings{"Drafts", "Message Log", "Trash"}));
  // The folder went: its messages' references are stale.
  EXPECT_EQ(VIMRemoveMessage(container_, plan_b), St(1));

  // "Drafts" loses its only message but stays in the list below, unlike "Projects".
  ASSERT_EQ(VIMRemoveMessage(container_, Find("Draft one", 23)), 0u);
  EXPECT_EQ(Subjects(23), Strings{});
  EXPECT_EQ(FolderTitles(container_), (Strings{"Drafts", "Message Log", "Trash"}));
  ASSERT_EQ(VIMRemoveMessage(container_, Find("Budget report")), 0u);
  EXPECT_EQ(Cut(Subjects()), (Strings{"Lunch plans", "Fwd: Budget", "Scan", "Receipt of"}));
}

TEST_F(MessageContainerTest, NewMailIsReportedOncePerArrival) {
  // A value the call does not give, so that a flag left unwritten would be noticed.
  std::uint16_t flag = 9;
  ASSERT_EQ(VIMQueryNewMessages(container_, &flag), 0u);
  EXPECT_EQ(flag, 1) << "the first check: unread mail";
  ASSERT_EQ(VIMQueryNewMessages(container_, &flag), 0u);
  EXPECT_EQ(flag, 0) << "nothing came since";
  std::uint32_t unread = 0;
  ASSERT_EQ(VIMQueryUnreadCount(container_, &unread), 0u);
  // Asking for new mail marks nothing as read: the flag is down, yet all five messages still count
  // as unread.
  EXPECT_EQ(unread, 5u);

  PostToBrown("Later news");
  ASSERT_EQ(VIMQueryNewMessages(container_, &flag), 0u);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(VIMQueryUnreadCount(container_, &unread), 0u);
  EXPECT_EQ(unread, 6u);
  ASSERT_EQ(VIMQueryNewMessages(container_, &flag), 0u);
  EXPECT_EQ(flag, 0);

  // A newer message that is already read when the container looks raises
  // no flag; an older one marked unread does not either.
  PostToBrown("Read at once");
  const VimRef read_at_once = Find("Read at once");
  // The marking has to come before the check, because it is the state at the time of the check
  // that decides whether the flag goes up.
  ASSERT_EQ(VIMMarkMessageAsRead(container_, read_at_once), 0u);
  ASSERT_EQ(VIMQueryNewMessages(container_, &flag), 0u);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(VIMQueryUnreadCount(container_, &unread), 0u);
  // Seven messages are in the inbox now and one of them has been read, so six are unread as
  // before.
  EXPECT_EQ(unread, 6u);
  EXPECT_EQ(VIMQueryNewMessages(container_, nullptr), St(5));
  EXPECT_EQ(VIMQueryUnreadCount(session_, &unread), St(10));
}

}  // namespace
}  // namespace po::vim
