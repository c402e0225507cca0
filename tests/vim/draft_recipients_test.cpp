// A draft's recipients: how a name is found in the directory, the mailing
// lists, the boards and the folders, and what is refused.

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "tests/vim/draft_fixture.h"

namespace po::vim {
namespace {

// Puts name records through VIMSetMessageRecipient on drafts and checks both the status returned
// and the recipients the draft then holds. The first test is a table in which each row is tried on
// a new draft, so a refused row also shows that nothing was added. The other two tests cover
// classes that only a draft of the post office session takes, and records whose kind, address or
// book cannot be read. A draft belongs to the session it was made in, and that session decides how
// a local user is shown.
constexpr std::uint32_t kTo = 97;
constexpr std::uint32_t kCc = 10;
constexpr std::int32_t kUser = 26;
constexpr std::int32_t kList = 38;
constexpr std::int32_t kAny = 101;
constexpr std::int32_t kFolder = 256;
constexpr std::int32_t kBoard = 276;

using Names = std::vector<std::string>;

// `added` is the draft's whole recipient list after the one call, not a part of it; it stays empty
// in the rows that are refused.
struct RecipientCase {
  const char* what;
  std::uint32_t recipient_class;
  VimNameRecord record;
  VimStatus status;
  Names added;
};

TEST_F(DraftTest, RecipientsAreFoundWhereTheirNameSays) {
  // Refused with 15, the status of a name that is not found, and not with the 5 that an address
  // text without "at" gets.
  const std::string long_name(127, 'x');
  const RecipientCase cases[] = {
      {"a user by name", kTo, NameRecord(kUser, "", "John Smith"), 0, {"John Smith"}},
      {"a user by address text", kCc, NameRecord(kUser, "Smith, John at HEADOFFICE"), 0, {"John Smith"}},
      {"the own post office, in any case", kTo, NameRecord(kAny, "John Smith at headoffice"), 0, {"John Smith"}},
      {"through another post office", kTo, NameRecord(kUser, "Fred Far at FAROFFICE"), 0, {"Fred Far at FAROFFICE"}},
      {"an unknown post office", kTo, NameRecord(kUser, "Fred Far at NOWHERE"), St(15), {}},
      {"an address text without at", kTo, NameRecord(kUser, "JohnSmith"), St(5), {}},
      {"a name of 127 characters", kTo, NameRecord(kUser, "", long_name.c_str()), St(15), {}},
      {"an unknown user", kTo, NameRecord(kUser, "", "Nobody Here"), St(15), {}},
      {"a public list", kTo, NameRecord(kList, "", "Sales"), 0, {"Sales"}},
      // A private list is its members.
      {"a private list", kTo, NameRecord(kList, "", "Friends"), 0, {"John Smith"}},
      // A book narrows the search of an address text.
      {"a public list from its book", kTo, NameRecord(kAny, "Sales at HEADOFFICE", "", "public mailing lists"), 0,
       {"Sales"}},
      {"no public list", kTo, NameRecord(kAny, "Friends at HEADOFFICE", "", "Public Mailing Lists"), St(15), {}},
      {"a user in the directory's book", kTo, NameRecord(kAny, "John Smith at HEADOFFICE", "", "Directory"), 0,
       {"John Smith"}},
      {"a list in the directory's book", kTo, NameRecord(kList, "Sales at HEADOFFICE", "", "Directory"), St(5), {}},
      {"a user in a list book", kTo, NameRecord(kUser, "John Smith at HEADOFFICE", "", "Private Mailing Lists"),
       St(5), {}},
      {"a book that is none", kTo, NameRecord(kAny, "Sales at HEADOFFICE", "", "Yellow Pages"), St(5), {}},
      {"a book without an address text", kTo, NameRecord(kUser, "", "John Smith", "Yellow Pages"), 0,
       {"John Smith"}},
      {"any entity: a board", kTo, NameRecord(kAny, "", "News"), 0, {"News"}},
      {"any entity: a folder", kCc, NameRecord(kAny, "", "Projects"), 0, {"Projects"}},
      {"any entity found nowhere", kTo, NameRecord(kAny, "", "Nothing"), St(15), {}},
      {"a folder", kTo, NameRecord(kFolder, "", "Projects"), 0, {"Projects"}},
      {"a folder as a copy", kCc, NameRecord(kFolder, "", "Projects"), St(5), {}},
      {"a board", kTo, NameRecord(kBoard, "", "News"), 0, {"News"}},
      {"no such board", kTo, NameRecord(kBoard, "", "Projects"), St(15), {}},
      {"another entity type", kTo, NameRecord(7, "", "John Smith"), St(5), {}},
      {"an unknown class", 11, NameRecord(kUser, "", "John Smith"), St(12), {}},
      {"a class with a high word", 0x10000 | kTo, NameRecord(kUser, "", "John Smith"), St(12), {}},
  };
  for (const RecipientCase& c : cases) {
    // Rows must not share a draft: "a private list" adds John Smith just as the user rows do, so
    // leftovers from an earlier row would hide or fake a result.
    const VimHandle draft = NewDraft(UserSession());
    EXPECT_EQ(VIMSetMessageRecipient(draft, c.recipient_class, &c.record), c.status) << c.what;
    EXPECT_EQ(DraftRecipients(draft), c.added) << c.what;
  }
}

TEST_F(DraftTest, CopiesThatReachNoMailboxArePostOfficeOnly) {
  const VimNameRecord john = NameRecord(kUser, "", "John Smith");
  // One user draft can serve all three classes because each call on it is refused; the check after
  // the loop relies on that.
  const VimHandle user_draft = NewDraft(UserSession());
  const VimHandle office = PostOfficeSession();
  for (std::uint32_t recipient_class : {263u, 264u, 265u}) {
    EXPECT_EQ(VIMSetMessageRecipient(user_draft, recipient_class, &john), St(16)) << recipient_class;
    // Here the call succeeds and adds John Smith, so each class needs a new draft for the list to
    // hold one name.
    const VimHandle office_draft = NewDraft(office);
    EXPECT_EQ(VIMSetMessageRecipient(office_draft, recipient_class, &john), 0u) << recipient_class;
    // Seen from the post office entry, John Smith lives at HEADOFFICE.
    EXPECT_EQ(DraftRecipients(office_draft), Names{"John Smith at HEADOFFICE"}) << recipient_class;
  }
  EXPECT_TRUE(DraftRecipients(user_draft).empty());
}

TEST_F(DraftTest, RecipientRecordsReadWithinTheirFields) {
  const VimHandle draft = NewDraft(UserSession());
  VimNameRecord kind = NameRecord(kUser, "John Smith at HEADOFFICE");
  // The address text names a known user, so the refusal comes from the address kind alone.
  kind.address_kind = 12;
  EXPECT_EQ(VIMSetMessageRecipient(draft, kTo, &kind), St(5));
  VimNameRecord open_address = NameRecord(kUser, "");
  // Fills the field to its last byte and leaves no ending zero. A reader that looked for the end
  // of the text would run on into whatever follows the field.
  std::memset(open_address.address, 'a', sizeof open_address.address);
  EXPECT_EQ(VIMSetMessageRecipient(draft, kTo, &open_address), St(5));
  VimNameRecord open_book = NameRecord(kUser, "", "John Smith");
  // The same for the book. A book is not looked up when there is no address text, as the "Yellow
  // Pages" row with John Smith shows, yet one without an end is still refused.
  std::memset(open_book.name.type, 'b', sizeof open_book.name.type);
  EXPECT_EQ(VIMSetMessageRecipient(draft, kTo, &open_book), St(5));
  EXPECT_EQ(VIMSetMessageRecipient(draft, kTo, nullptr), St(5));
  EXPECT_EQ(VIMSetMessageRecipient(VIM_NO_HANDLE, kTo, &kind), St(5));
  EXPECT_TRUE(DraftRecipients(draft).empty());
}

}  // namespace
}  // namespace po::vim
