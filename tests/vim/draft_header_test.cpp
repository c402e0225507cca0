// Drafts and their header attributes: creating one, each attribute as the
// engine stores it, and values the caller gives wrongly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vim/draft_fixture.h"
#include "vim/library_state.h"
#include "vim/message_attributes.h"
#include "vim/vim_date.h"

namespace po::vim {
namespace {

// The selectors an application passes to VIMSetMessageHeader. They are numbered apart from the
// engine's attribute codes in message_attr, which the tests use to read the results back.
constexpr std::uint32_t kDate = 19;
constexpr std::uint32_t kKeepDraft = 23;
constexpr std::uint32_t kAuthor = 34;
constexpr std::uint32_t kPriority = 71;
constexpr std::uint32_t kReceipt = 79;
constexpr std::uint32_t kLogCopy = 81;
constexpr std::uint32_t kSubject = 91;

// Sets a 16-bit attribute; the size defaults to the two bytes of the value.
VimStatus SetWord(VimHandle draft, std::uint32_t selector, std::uint16_t value, std::uint16_t size = 2) {
  return VIMSetMessageHeader(draft, selector, size, &value);
}

VimNameRecord Author(const char* address, const char* name = "") {
  return NameRecord(26, address, name);
}

// The message type is matched without regard to case, and a refused call has to clear the caller's
// handle.
TEST_F(DraftTest, CreateMessageTakesOnlyMailOnAUserSession) {
  const VimHandle session = UserSession();
  VimHandle draft = 77;
  EXPECT_EQ(VIMCreateMessage(session, "Vim_Mail", &draft), 0u);
  EXPECT_NE(draft, VIM_NO_HANDLE);
  // DraftText uses the draft without a null check, so the test stops here if there is none.
  ASSERT_NE(DraftOf(draft), nullptr);
  EXPECT_EQ(DraftText(draft, message_attr::kSubject), "");
  EXPECT_EQ(VIMCloseMessage(draft), 0u);

  // Starts as a value other than VIM_NO_HANDLE, so the check below shows that the refused call
  // really wrote to it.
  VimHandle other = 77;
  EXPECT_EQ(VIMCreateMessage(session, "VIM_FAX", &other), St(16));
  EXPECT_EQ(other, VIM_NO_HANDLE);
  EXPECT_EQ(VIMCreateMessage(session, nullptr, &other), St(5));
  EXPECT_EQ(VIMCreateMessage(session, "VIM_MAIL", nullptr), St(5));
  EXPECT_EQ(VIMCreateMessage(VIM_NO_HANDLE, "VIM_MAIL", &other), St(5));
  // Adding 0x10000 leaves the low 16 bits as they were, so this fails if only those bits are used
  // to look a handle up.
  EXPECT_EQ(VIMCreateMessage(session + 0x10000, "VIM_MAIL", &other), St(10));

  // Any handle of the session will do: an address book's.
  VimHandle book = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenAddressBook(session, "Directory", &book), 0u);
  EXPECT_EQ(VIMCreateMessage(book, "vim_mail", &other), 0u);
  EXPECT_EQ(VIMCloseMessage(other), 0u);

  // The post office's own log-in composes nothing.
  const VimHandle office = Open("HEADOFFICE", "Secret");
  EXPECT_EQ(VIMCreateMessage(office, "VIM_MAIL", &other), 0xFFF3000Au);
  EXPECT_EQ(other, VIM_NO_HANDLE);
}

TEST_F(DraftTest, HeaderAttributesAsTheEngineStoresThem) {
  const VimHandle draft = NewDraft(UserSession());

  // A subject of 61 characters keeps 60; the caller's text stays whole.
  char subject[62];
  // With the zero at index 61 the value is 62 bytes long and properly terminated; only its length
  // is over the limit.
  std::memset(subject, 'S', 61);
  subject[61] = 0;
  EXPECT_EQ(VIMSetMessageHeader(draft, kSubject, sizeof subject, subject), 0u);
  EXPECT_EQ(DraftText(draft, message_attr::kSubject), std::string(60, 'S'));
  // The cut must be made on a copy, never in the caller's buffer.
  EXPECT_EQ(std::strlen(subject), 61u);

  struct PriorityCase {
    std::uint16_t vim;
    std::uint16_t engine;
  };
  // The application's 0 and 1 change places in the engine while 2 stays 2, so a value stored
  // untranslated would fail the first two cases.
  for (const PriorityCase c : {PriorityCase{0, 1}, PriorityCase{1, 0}, PriorityCase{2, 2}}) {
    EXPECT_EQ(SetWord(draft, kPriority, c.vim), 0u) << c.vim;
    EXPECT_EQ(DraftWord(draft, message_attr::kPriority), c.engine) << c.vim;
  }
  EXPECT_EQ(SetWord(draft, kPriority, 3), St(5));
  // The refused 3 leaves the 2 from the last case in place.
  EXPECT_EQ(DraftWord(draft, message_attr::kPriority), 2);

  EXPECT_EQ(SetWord(draft, kReceipt, 1), 0u);
  EXPECT_EQ(DraftWord(draft, message_attr::kReceiptWanted), 1);
  EXPECT_EQ(SetWord(draft, kLogCopy, 0), 0u);
  EXPECT_EQ(DraftWord(draft, message_attr::kLogCopy), 0);

  // Keeping a draft is the lowest bit of the engine's flags word, which has to be cleared again as
  // well as set.
  EXPECT_EQ(SetWord(draft, kKeepDraft, 1), 0u);
  EXPECT_EQ(DraftWord(draft, message_attr::kFlags), 1);
  EXPECT_EQ(SetWord(draft, kKeepDraft, 0), 0u);
  EXPECT_EQ(DraftWord(draft, message_attr::kFlags), 0);

  // Date and author are the post office's to set.
  VimDate date;
  // The size is right and the same selector works in a post office session, so the refusal comes
  // from the kind of session.
  EXPECT_EQ(VIMSetMessageHeader(draft, kDate, sizeof date, &date), St(16));
  const VimNameRecord author = Author("Mary Smith at NORTH");
  EXPECT_EQ(VIMSetMessageHeader(draft, kAuthor, sizeof author, &author), St(16));
}

TEST_F(DraftTest, AuthorAndDateOfAPostOfficeSession) {
  const VimHandle draft = NewDraft(PostOfficeSession());
  // The administrator writes from the post office entry.
  EXPECT_EQ(DraftAuthor(draft), "Administrator at FAROFFICE");

  // shown is the author after the call, whether or not the call succeeded.
  struct AuthorCase {
    VimNameRecord record;
    VimStatus status;
    const char* shown;
  };
  const std::string long_name(127, 'n');
  // The cases run in order on one draft, so each refused one shows the author left by the last
  // success, "Peter Pan"; moving a case changes what is expected. An address is split at " at ",
  // and the local post office, matched in any case, is dropped. A part of 127 characters is too
  // long and has its own status, while an address without a post office, or no name at all, gives
  // St(5).
  const AuthorCase cases[] = {
      {Author("Mary Smith at NORTH"), 0, "Mary Smith at NORTH"},
      {Author("Mary Smith at headoffice"), 0, "Mary Smith"},
      {Author("", "Peter Pan"), 0, "Peter Pan"},
      {Author((long_name + " at NORTH").c_str()), 0xFFD70005u, "Peter Pan"},
      {Author(("Mary at " + long_name).c_str()), 0xFFD70005u, "Peter Pan"},
      {Author("", long_name.c_str()), 0xFFD70005u, "Peter Pan"},
      {Author("Mary Smith"), St(5), "Peter Pan"},
      {Author("", ""), St(5), "Peter Pan"},
  };
  for (const AuthorCase& c : cases) {
    EXPECT_EQ(VIMSetMessageHeader(draft, kAuthor, sizeof c.record, &c.record), c.status) << c.record.address;
    EXPECT_EQ(DraftAuthor(draft), c.shown) << c.record.address;
  }

  VimDate date;
  // Day, month and year are packed from the low end up: 14, 3 and 2005 make 0x07D5030E.
  date.date = 14 | 3 << 8 | 2005 << 16;
  // One byte for each part, 10, 30, 5 and 0 from the top down, which makes 0x0A1E0500.
  date.time = 0 | 5 << 8 | 30 << 16 | 10 << 24;
  EXPECT_EQ(VIMSetMessageHeader(draft, kDate, sizeof date, &date), 0u);
  // Read back from the engine message, so the date has been through the conversion in both
  // directions.
  VimDate read;
  ReadMessageDate(DraftOf(draft)->message(), &read);
  EXPECT_EQ(read.date, date.date);
  EXPECT_EQ(read.time, date.time);
}

TEST_F(DraftTest, ValuesAreReadOnlyWithinTheirSize) {
  // A post office session is needed here: in a user's session date and author are refused with
  // St(16) whatever their size.
  const VimHandle draft = NewDraft(PostOfficeSession());
  const VimNameRecord author = Author("Mary Smith at NORTH");
  VimDate date;
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  struct SizeCase {
    std::uint32_t selector;
    std::uint16_t size;
    const void* value;
  };
  const std::uint16_t word = 1;
  // The numeric values are good in themselves and only their sizes are too small. The subject
  // fails when no terminating zero lies within the given size, as with four letters in four bytes
  // or a size of 0.
  const SizeCase cases[] = {
      {kPriority, 1, &word},          {kReceipt, 1, &word},     {kLogCopy, 1, &word},
      {kKeepDraft, 0, &word},         {kDate, 11, &date},       {kAuthor, sizeof author - 1, &author},
      {kSubject, sizeof unterminated, unterminated},           {kSubject, 0, "x"},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(VIMSetMessageHeader(draft, c.selector, c.size, c.value), St(5)) << c.selector << " " << c.size;
  }
  // A name that runs to the end of its field is refused.
  VimNameRecord open_name = Author("");
  // The address text is empty, so the name is what gets read, and it has no zero anywhere in its
  // field.
  std::memset(open_name.name.address, 'x', sizeof open_name.name.address);
  EXPECT_EQ(VIMSetMessageHeader(draft, kAuthor, sizeof open_name, &open_name), St(5));
  // None of the refused calls may have changed the author or the subject.
  EXPECT_EQ(DraftAuthor(draft), "Administrator at FAROFFICE");
  EXPECT_EQ(DraftText(draft, message_attr::kSubject), "");

  EXPECT_EQ(VIMSetMessageHeader(draft, kSubject, 2, nullptr), St(5));
  EXPECT_EQ(VIMSetMessageHeader(VIM_NO_HANDLE, kSubject, 2, "x"), St(5));
  // The low 16 bits are those of the subject selector, so this fails if the selector is narrowed
  // before it is compared.
  EXPECT_EQ(VIMSetMessageHeader(draft, 0x10000 | kSubject, 2, "x"), St(12));
  EXPECT_EQ(VIMSetMessageHeader(draft, 15, 2, "x"), St(16));
  EXPECT_EQ(VIMSetMessageHeader(draft, 99, 2, "x"), St(12));
  // A handle that is no draft.
  VimHandle book = VIM_NO_HANDLE;
  ASSERT_EQ(VIMOpenAddressBook(UserSession(), "Directory", &book), 0u);
  EXPECT_EQ(VIMSetMessageHeader(book, kSubject, 2, "x"), St(10));
}

// Two drafts differ in the keep flag alone, apart from their subjects, and both are closed; only
// the flagged one may reach the Drafts folder. Its handle is dead after the close, so a second
// close gives St(10).
TEST_F(DraftTest, AKeptDraftIsSavedByItsCloseOnly) {
  const VimHandle session = UserSession();
  const VimHandle kept = NewDraft(session);
  EXPECT_EQ(VIMSetMessageHeader(kept, kSubject, 5, "Kept"), 0u);
  EXPECT_EQ(SetWord(kept, kKeepDraft, 1), 0u);
  const VimHandle dropped = NewDraft(session);
  EXPECT_EQ(VIMSetMessageHeader(dropped, kSubject, 8, "Dropped"), 0u);
  EXPECT_EQ(VIMCloseMessage(kept), 0u);
  EXPECT_EQ(VIMCloseMessage(dropped), 0u);
  EXPECT_EQ(VIMCloseMessage(kept), St(10));

  const std::vector<StoredMessageView> drafts = Messages("Brown, Ann", "pw", "Drafts");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].subject, "Kept");
  // Only the keep bit is compared, and it must still be set in the stored message.
  EXPECT_EQ(drafts[0].flags & 1, 1);
}

TEST_F(DraftTest, ClosingTheSessionSavesItsKeptDrafts) {
  const VimHandle session = UserSession();
  const VimHandle kept = NewDraft(session);
  EXPECT_EQ(VIMSetMessageHeader(kept, kSubject, 5, "Kept"), 0u);
  EXPECT_EQ(SetWord(kept, kKeepDraft, 1), 0u);
  // Closing the session has to close its drafts in the same way as VIMCloseMessage, saving the
  // kept one and ending its handle.
  EXPECT_EQ(VIMCloseSession(session), 0u);
  EXPECT_EQ(VIMCloseMessage(kept), St(10));
  const std::vector<StoredMessageView> drafts = Messages("Brown, Ann", "pw", "Drafts");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].subject, "Kept");
}

// Saving belongs to the close calls and not to the destruction of the draft, so the keep flag
// alone writes nothing.
TEST_F(DraftTest, ADraftLetGoWithoutItsCloseWritesNothing) {
  const VimHandle kept = NewDraft(UserSession());
  EXPECT_EQ(SetWord(kept, kKeepDraft, 1), 0u);
  // As when the program ends or a fatal error leaves the handle behind.
  Handles().DiscardAll();
  EXPECT_TRUE(Messages("Brown, Ann", "pw", "Drafts").empty());
}

}  // namespace
}  // namespace po::vim
