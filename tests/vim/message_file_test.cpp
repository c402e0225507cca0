// Messages written to message files and opened from them.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/env.h"
#include "tests/vim/mail_fixture.h"
#include "vim/vim_status.h"

namespace po::vim {
namespace {

// Sends messages through a full round trip: each is written to a file, opened again from it and
// compared with known values. Every test starts with an open "Budget report" handle, and plain
// streams make the older, junk, empty and shortened files the calls must cope with. The same
// relative names are used by the streams, by the calls and by scratch_, so the tests need the
// scratch directory to be the current one.
bool Exists(const std::string& name) { return CurrentEnv()->FileExists(name); }

class MessageFileTest : public MailTest {
 protected:
  void SetUp() override { budget_ = OpenMessage(Find("Budget report")); }

  // The buffer starts zeroed, so a failed read gives an empty string instead of stray bytes.
  // EXPECT is used because ASSERT cannot return from a function that has a result.
  std::string Subject(VimHandle message) {
    char subject[64] = {};
    VimAttrDesc descriptor{91, sizeof subject, subject};
    EXPECT_EQ(VIMGetMessageHeader(message, 1, &descriptor), 0u);
    return subject;
  }

  VimHandle budget_ = VIM_NO_HANDLE;
};

TEST_F(MessageFileTest, AWrittenMessageOpensWithItsHeaderAndItems) {
  // The unnamed stream closes at the end of the statement, so the old text is on disk before the
  // call has to replace it.
  std::ofstream("budget.msg") << "an older file";
  ASSERT_EQ(VIMWriteMessageToFile(budget_, 0, "budget.msg"), 0u);
  EXPECT_NE(scratch_.ReadFile("budget.msg"), "an older file");
  EXPECT_FALSE(Exists("budget.msg.$00")) << "nothing is left beside it";

  VimHandle from_file = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessageFromFile(session_, "budget.msg", &from_file), 0u);
  EXPECT_EQ(Subject(from_file), "Budget report");
  char author[64] = {};
  // Starts at a value other than the expected 2, so the check proves that the call stored it.
  std::uint16_t priority = 9;
  VimAttrDesc header[] = {{35, sizeof author, author}, {71, sizeof priority, &priority}};
  ASSERT_EQ(VIMGetMessageHeader(from_file, 2, header), 0u);
  EXPECT_STREQ(author, "John Smith");
  EXPECT_EQ(priority, 2);
  const std::vector<VimItemRecord> items = Items(from_file);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(items[0].title, "Body");
  EXPECT_EQ(items[0].size, 1000u);
  // Exactly the 1000 bytes the item record reports, with no room for a closing zero; the
  // comparison below covers all of them.
  std::string text(1000, 0);
  VimBufferDesc content{1000, text.data(), 0, nullptr};
  ASSERT_EQ(VIMGetMessageItem(from_file, VimRef{items[0].id, items[0].item_type}, nullptr, 55, &content), 0u);
  EXPECT_EQ(text, BudgetText());
  // A message file can be written again.
  EXPECT_EQ(VIMWriteMessageToFile(from_file, 0, "again.msg"), 0u);
  EXPECT_EQ(VIMCloseMessage(from_file), 0u);
}

TEST_F(MessageFileTest, AWriteThatFailsLeavesTheOldFile) {
  std::ofstream("kept.msg") << "an older file";
  // Set only after the old file exists and cleared before it is read back, so the fault hits the
  // message write alone.
  fixture_.env().FailAlways(FaultOp::kWrite, kDosAccessDenied);
  EXPECT_EQ(VIMWriteMessageToFile(budget_, 0, "kept.msg"), St(22));
  fixture_.env().ClearFaults();
  EXPECT_EQ(scratch_.ReadFile("kept.msg"), "an older file");
  EXPECT_FALSE(Exists("kept.msg.$00"));
  // Nor does a path that cannot be written make anything.
  EXPECT_EQ(VIMWriteMessageToFile(budget_, 0, "no such dir/x.msg"), St(22));
}

TEST_F(MessageFileTest, ArgumentsAndBadFiles) {
  EXPECT_EQ(VIMWriteMessageToFile(budget_, 1, "a.msg"), St(16));
  EXPECT_EQ(VIMWriteMessageToFile(budget_, 2, "a.msg"), St(5));
  EXPECT_EQ(VIMWriteMessageToFile(budget_, 0, nullptr), St(5));
  // 79 characters are refused as a bad argument, 5, not as a file that fails to open, 22.
  EXPECT_EQ(VIMWriteMessageToFile(budget_, 0, std::string(79, 'a').c_str()), St(5));
  EXPECT_EQ(VIMWriteMessageToFile(container_, 0, "a.msg"), St(10));
  // Covers the refused calls above that named this file: none may create it before its arguments
  // are checked.
  EXPECT_FALSE(Exists("a.msg"));

  // A nonzero start shows that a failed open resets the caller's handle.
  VimHandle opened = 4;
  EXPECT_EQ(VIMOpenMessageFromFile(session_, "missing.msg", &opened), St(22));
  EXPECT_EQ(opened, VIM_NO_HANDLE);
  EXPECT_FALSE(Exists("missing.msg")) << "opening only reads";
  std::ofstream("junk.msg") << std::string(300, '\x7F');
  EXPECT_EQ(VIMOpenMessageFromFile(session_, "junk.msg", &opened), St(22));
  // Creates the file and closes it at once, leaving zero bytes.
  std::ofstream("empty.msg");
  EXPECT_EQ(VIMOpenMessageFromFile(session_, "empty.msg", &opened), St(22));
  EXPECT_EQ(VIMOpenMessageFromFile(session_, nullptr, &opened), St(5));
  EXPECT_EQ(VIMOpenMessageFromFile(session_, "junk.msg", nullptr), St(5));
  EXPECT_EQ(VIMOpenMessageFromFile(VIM_NO_HANDLE, "junk.msg", &opened), St(5));
  // Any handle of the session will do.
  ASSERT_EQ(VIMWriteMessageToFile(budget_, 0, "good.msg"), 0u);
  ASSERT_EQ(VIMOpenMessageFromFile(container_, "good.msg", &opened), 0u);
  EXPECT_EQ(Subject(opened), "Budget report");
  // A damaged copy: the record cut short.
  const std::string good = scratch_.ReadFile("good.msg");
  std::ofstream("cut.msg", std::ios::binary) << good.substr(0, good.size() / 2);
  VimHandle cut = VIM_NO_HANDLE;
  const VimStatus status = VIMOpenMessageFromFile(session_, "cut.msg", &cut);
  // Half a file may still hold enough to open, so both outcomes are accepted. If it opens, a
  // header read must come back, whatever its status, and the handle must close; if not, only 22
  // will do.
  if (status == 0) {
    char subject[64];
    VimAttrDesc descriptor{91, sizeof subject, subject};
    VIMGetMessageHeader(cut, 1, &descriptor);
    EXPECT_EQ(VIMCloseMessage(cut), 0u);
  } else {
    EXPECT_EQ(status, St(22));
  }
}

TEST_F(MessageFileTest, AnAttachedMessageOfAMessageFile) {
  VimHandle forward = OpenMessage(Find("Fwd: Budget"));
  ASSERT_EQ(VIMWriteMessageToFile(forward, 0, "fwd.msg"), 0u);
  VimHandle from_file = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenMessageFromFile(session_, "fwd.msg", &from_file), 0u);
  const std::vector<VimItemRecord> attached = Items(from_file, 13, 56);
  ASSERT_EQ(attached.size(), 1u);
  VimHandle inner = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenAttachedMessage(from_file, VimRef{attached[0].id, 0}, &inner), 0u);
  EXPECT_EQ(Subject(inner), "Budget report");
  // The file goes: the attached message's outer message is not made anew.
  ASSERT_EQ(CurrentEnv()->Delete("fwd.msg"), kDosOk);
  VimItemRecord records[1];
  VimRef position{0, 0};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  // The inner handle is still open, but listing its items needs the outer message, whose file is
  // now gone, hence 8.
  EXPECT_EQ(VIMEnumerateMessageItems(inner, &position, 1, &count, records, 58, nullptr, &more), St(8));
  EXPECT_FALSE(Exists("fwd.msg"));
}

}  // namespace
}  // namespace po::vim
