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

constexpr VimStatus St(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

const Strings kInbox = {"Budget report", "Lunch plans", "Fwd: Budget", "Scan", "Receipt of"};

// The inbox subjects with the receipt's date cut off.
Strings Cut(Strings subjects) {
  for (std::string& s : subjects) {
    if (s.rfind("Receipt of", 0) == 0) s = "Receipt of";
  }
  return subjects;
}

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
  VimHandle other = 77;
  EXPECT_EQ(VIMOpenMessageContainer(session_, "Inbox", &other), St(16));
  EXPECT_EQ(other, VIM_NO_HANDLE);
  EXPECT_EQ(VIMOpenMessageContainer(VIM_NO_HANDLE, nullptr, &other), St(5));
  EXPECT_EQ(VIMOpenMessageContainer(session_, nullptr, nullptr), St(5));
  // Any handle of the session will do.
  ASSERT_EQ(VIMOpenMessageContainer(container_, nullptr, &other), 0u);
  EXPECT_EQ(VIMCloseMessageContainer(other), 0u);
  EXPECT_EQ(VIMCloseMessageContainer(other), St(10));
  EXPECT_EQ(VIMCloseMessageContainer(session_), St(10));

  VimHandle office = Open("HEADOFFICE", "Secret");
  EXPECT_EQ(VIMOpenMessageContainer(office, nullptr, &other), St(10, -13));
  EXPECT_EQ(VIMOpenMessageFromFile(office, "any.arc", &other), St(10, -13));
}

TEST_F(MessageContainerTest, EnumeratesTheInboxInBothDirections) {
  EXPECT_EQ(Cut(Subjects()), kInbox);
  Strings newest_first(kInbox.rbegin(), kInbox.rend());
  EXPECT_EQ(Cut(Subjects(58, nullptr, 0, -1)), newest_first);
}

}  // namespace
}  // namespace po::vim
