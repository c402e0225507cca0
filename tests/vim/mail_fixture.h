#pragma once
// A builder post office with mail for the VIM reading calls. Ann Brown
// (the reader) has the folders "Drafts" (one draft), "Message Log" (her
// copy of "Question"), "Trash" (empty) and "Projects" ("Plan A", "Plan
// B"); her inbox holds, oldest first, John Smith's "Budget report" (a
// 1,000-byte text item, high priority, 1 March 2005, Cc to himself),
// "Lunch plans" (a file item whose title carries a date stamp, low
// priority, 10 March 2005, with a return receipt asked for), "Fwd: Budget"
// (a text item and "Budget report" attached), "Scan" (a fax and an image
// item) and the return receipt of her "Question" to him, which he read.
// Every inbox message is unread. The current directory is a scratch
// directory (temporary item files and message files go there).

#include <string>
#include <vector>

#include "tests/support/scoped_working_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/vim/vim_session_fixture.h"
#include "vim/vim.h"

namespace po::vim {

inline constexpr char kSmith[] = "Smith, John";
inline constexpr char kBrown[] = "Brown, Ann";

class MailTest : public VimSessionTest {
 protected:
  MailTest();
  ~MailTest() override;

  // The 1,000 bytes of the "Budget report" text item.
  static std::string BudgetText();

  // The references of the messages a selector delivers, in order.
  std::vector<VimRef> Enumerate(std::uint32_t selector = 58, const void* value = nullptr, std::uint32_t flags = 0,
                                std::int32_t skip = 1);
  std::vector<std::string> Subjects(std::uint32_t selector = 58, const void* value = nullptr,
                                    std::uint32_t flags = 0, std::int32_t skip = 1);
  // The reference of the inbox (or folder `selector`) message of that
  // subject; {0, 0} when there is none.
  VimRef Find(const std::string& subject, std::uint32_t selector = 58, const void* value = nullptr);
  // An opened message of the container.
  VimHandle OpenMessage(const VimRef& reference);
  // The items of an opened message (selector 58).
  std::vector<VimItemRecord> Items(VimHandle message, std::uint32_t selector = 58, std::uint32_t item_class = 0);
  // Reads an item stream in pieces of `piece_size` bytes until a read
  // fails: the bytes delivered; `last` is the failed read's status.
  static std::string ReadStreamToEnd(VimHandle stream, std::uint32_t piece_size, VimStatus* last);

  // Posts a message from John Smith to Ann Brown.
  void PostToBrown(const std::string& subject, const std::string& text = "");

  po::test::TempDir scratch_;
  po::test::ScopedWorkingDirectory in_scratch_{scratch_.path()};
  VimHandle session_ = VIM_NO_HANDLE;
  VimHandle container_ = VIM_NO_HANDLE;
};

}  // namespace po::vim
