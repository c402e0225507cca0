// Opened messages on a builder post office with mail: header items,
// recipients by class, item records, attached messages.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "platform/env.h"
#include "tests/support/message_poster.h"
#include "tests/vim/mail_fixture.h"
#include "vim/vim_status.h"

namespace po::vim {
namespace {

// Checks the calls on opened messages by exact status and, where layout matters, by exact bytes.
// SetUp opens two messages the tests share: budget_, a plain one, and forward_, which carries an
// attached message. Many results land in guarded or prefilled buffers, so a missing write or an
// overrun shows, and Le32 picks fields out at fixed offsets without relying on the struct
// declarations. The last test overwrites stretches of the stored files and reads through a new
// container, where returning at all is what counts.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// An element of `size` bytes inside a larger guarded buffer: what a call
// writes past the element shows in the guard.
struct GuardedElement {
  // The element itself is filled with '#' too, so a first byte that is still '#' shows a refused
  // call wrote nothing. For size 11 the buffer has 27 bytes, and bytes 11 to 26 are the guard.
  explicit GuardedElement(std::uint32_t element_size) : size(element_size), bytes(element_size + 16, '#') {}
  bool GuardIntact() const {
    for (std::size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != '#') return false;
    }
    return true;
  }
  // Stops at the first zero, so use it only after a call that stored a text; the filling has no
  // zero to end on.
  std::string Text() const { return std::string(bytes.data()); }
  // Unsigned bytes keep values of 0x80 and above from being sign-extended when they are joined
  // into words.
  const std::uint8_t* Raw() const { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }

  std::uint32_t size;
  std::vector<char> bytes;
};

// Messages are opened through the container handle, while attached ones are reached only through
// the handle of their carrier.
class OpenedMessageTest : public MailTest {
 protected:
  void SetUp() override {
    budget_ = OpenMessage(Find("Budget report"));
    forward_ = OpenMessage(Find("Fwd: Budget"));
  }
  // The attached message of "Fwd: Budget", opened.
  VimHandle OpenAttached() {
    const std::vector<VimItemRecord> attached = Items(forward_, 13, 56);
    EXPECT_EQ(attached.size(), 1u);
    VimHandle opened = VIM_NO_HANDLE;
    // EXPECT does not leave the function, so this keeps an empty list from being indexed; the
    // caller then gets VIM_NO_HANDLE.
    if (attached.empty()) return opened;
    EXPECT_EQ(VIMOpenAttachedMessage(forward_, VimRef{attached[0].id, 0}, &opened), 0u);
    return opened;
  }
  // One header item of `message` into a guarded element.
  VimStatus Header(VimHandle message, std::uint32_t item, GuardedElement* element) {
    // Passes the element's size without the guard, so the call is told of fewer bytes than the
    // buffer really has.
    VimAttrDesc descriptor{item, element->size, element->bytes.data()};
    return VIMGetMessageHeader(message, 1, &descriptor);
  }

  VimHandle budget_ = VIM_NO_HANDLE;
  VimHandle forward_ = VIM_NO_HANDLE;
};

TEST_F(OpenedMessageTest, HeaderItemsFitTheirElementsOrAreRefused) {
  struct Case {
    std::uint32_t item;
    std::uint32_t size;
    VimStatus status;
    std::string text;  // for texts: the value
  };
  // Sizes sit on both sides of a limit where they can: "John Smith" is 10 characters and a zero,
  // so 10 is refused with 6 and 11 fits; "Budget report" needs 14 in the same way. The last row
  // has 91 in its low 16 bits and must still be unknown, which shows that the whole 32-bit item
  // number counts.
  const Case cases[] = {
      {19, 11, St(5), ""},          {25, 1, St(6), ""},           {25, 2, 0, ""},
      {35, 10, St(6), ""},          {35, 11, 0, "John Smith"},    {53, 11, 0, "John Smith"},
      {34, 2315, St(6), ""},        {57, 1, St(6), ""},           {71, 1, St(6), ""},
      {79, 1, St(6), ""},           {91, 13, St(6), ""},          {91, 14, 0, "Budget report"},
      {92, 3, St(6), ""},           {98, 8, St(6), ""},           {98, 9, 0, "VIM_MAIL"},
      {266, 3, St(6), ""},          {76, 8, St(12), ""},          {103, 2, St(12), ""},
      {20, 64, St(16), ""},         {269, 64, St(16), ""},        {500, 64, St(12), ""},
      {0x10000 | 91, 64, St(12), ""},
  };
  for (const Case& c : cases) {
    GuardedElement element(c.size);
    EXPECT_EQ(Header(budget_, c.item, &element), c.status) << c.item << " in " << c.size;
    EXPECT_TRUE(element.GuardIntact()) << c.item << " in " << c.size;
    if (c.status != 0) {
      EXPECT_EQ(element.bytes[0], '#') << c.item << " in " << c.size << ": a refused element stays";
    } else if (!c.text.empty()) {
      EXPECT_EQ(element.Text(), c.text) << c.item;
    }
  }
  VimAttrDesc no_buffer{91, 64, nullptr};
  EXPECT_EQ(VIMGetMessageHeader(budget_, 1, &no_buffer), St(5));
  EXPECT_EQ(VIMGetMessageHeader(budget_, 1, nullptr), St(5));
  // The descriptor alone would give 5; the answer 10 shows that the kind of handle is checked
  // first.
  EXPECT_EQ(VIMGetMessageHeader(container_, 1, &no_buffer), St(10));
}

TEST_F(OpenedMessageTest, HeaderValues) {
  GuardedElement date(12);
  ASSERT_EQ(Header(budget_, 19, &date), 0u);
  EXPECT_EQ(Le32(date.Raw()), 45u);
  // The word is 0x07D50301, stored low byte first as 01 03 D5 07: the year fills the upper half.
  EXPECT_EQ(Le32(date.Raw() + 4), (2005u << 16) | (3u << 8) | 1u);
  EXPECT_EQ(Le32(date.Raw() + 8), (9u << 24) | (30u << 16));

  GuardedElement author(sizeof(VimNameRecord));
  // The offsets fix the record's layout: the text at 8 has 256 bytes up to the next at 264, that
  // one has 1024 up to the word at 1288, and the last text follows at 1292.
  ASSERT_EQ(Header(budget_, 34, &author), 0u);
  EXPECT_EQ(Le32(author.Raw()), 26u);
  EXPECT_EQ(Le32(author.Raw() + 4), 11u);
  EXPECT_EQ(std::string(author.bytes.data() + 8), "");
  EXPECT_EQ(std::string(author.bytes.data() + 264), "John Smith");
  EXPECT_EQ(Le32(author.Raw() + 1288), 11u);
  EXPECT_EQ(std::string(author.bytes.data() + 1292), "John Smith at HEADOFFICE");

  struct Word {
    VimHandle message;
    std::uint32_t item;
    std::uint16_t value;
  };
  VimHandle lunch = OpenMessage(Find("Lunch plans"));
  // Items 71, 57 and 79 are each read from messages with different values, so a call that returned
  // a constant would fail.
  const Word words[] = {{budget_, 71, 2}, {lunch, 71, 0},    {forward_, 71, 1}, {budget_, 57, 0},
                        {forward_, 57, 1}, {budget_, 79, 0}, {lunch, 79, 1},    {budget_, 25, 0}};
  for (const Word& w : words) {
    GuardedElement element(2);
    ASSERT_EQ(Header(w.message, w.item, &element), 0u) << w.item;
    // Joins the two bytes low first; the shift binds tighter than the or, so 02 00 gives 2.
    EXPECT_EQ(element.Raw()[0] | element.Raw()[1] << 8, w.value) << w.item;
  }
  GuardedElement length(4);
  // The 13 characters of "Budget report" and the zero make 14, which is also the smallest element
  // item 91 accepts.
  ASSERT_EQ(Header(budget_, 92, &length), 0u);
  EXPECT_EQ(Le32(length.Raw()), 14u) << "the stored length, its zero included";
  ASSERT_EQ(Header(budget_, 266, &length), 0u);
  EXPECT_GT(Le32(length.Raw()), 0u);
  EXPECT_EQ(VIMCloseMessage(lunch), 0u);
}

TEST_F(OpenedMessageTest, RecipientsByClass) {
  struct Case {
    std::uint32_t recipient_class;
    VimStatus status;
    std::vector<std::string> names;
  };
  // A class without recipients, such as 9 or 28, succeeds with a count of 0 and is no error. Class
  // 267 lists the recipients of 97 and then those of 10.
  const Case cases[] = {
      {97, 0, {"Ann Brown"}}, {10, 0, {"John Smith"}}, {9, 0, {}}, {28, 0, {}},
      {267, 0, {"Ann Brown", "John Smith"}}, {94, St(16), {}}, {5, St(12), {}},
  };
  for (const Case& c : cases) {
    char names[4][32] = {};
    std::uint16_t local[4] = {};
    VimNameRecord records[4] = {};
    std::uint32_t always[4] = {};
    char subjects[4][32] = {};
    // Each descriptor gives the size of one row and the start of its array, so the size is also
    // the step between recipients: the second name starts 32 bytes into names.
    VimAttrDesc descriptors[] = {{53, sizeof names[0], names},
                                 {262, sizeof local[0], local},
                                 {75, sizeof records[0], records},
                                 {29, sizeof always[0], always},
                                 {30, sizeof subjects[0], subjects}};
    VimRef position{0, 0};
    // Goes in as the room for recipients and comes back as the number stored.
    std::uint16_t count = 4;
    std::uint16_t more = 9;
    EXPECT_EQ(VIMEnumerateMessageRecipients(budget_, c.recipient_class, &position, 1, 5, descriptors, &count, &more),
              c.status)
        << c.recipient_class;
    if (c.status != 0) continue;
    // Must stop the test on a mismatch, because the loop below indexes the result arrays by the
    // expected names.
    ASSERT_EQ(count, c.names.size()) << c.recipient_class;
    EXPECT_EQ(more, 0);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(names[i], c.names[i]);
      EXPECT_EQ(local[i], 1) << "a recipient of this post office has no route";
      EXPECT_EQ(records[i].entity_type, 26);
      EXPECT_EQ(records[i].address, c.names[i] + " at HEADOFFICE");
      EXPECT_EQ(always[i], 1u);
      EXPECT_STREQ(subjects[i], "Budget report");
    }
  }
  // Item 262 must be exactly two bytes, 29 exactly four.
  std::uint32_t wide = 0;
  for (std::uint32_t item : {262u, 29u}) {
    // Each item gets the size that fits the other one, 4 for 262 and 2 for 29. Both stay within
    // the four bytes of wide.
    VimAttrDesc descriptor{item, item == 262 ? 4u : 2u, &wide};
    VimRef position{0, 0};
    std::uint16_t count = 1;
    std::uint16_t more = 0;
    EXPECT_EQ(VIMEnumerateMessageRecipients(budget_, 97, &position, 1, 1, &descriptor, &count, &more), St(6));
  }
}

TEST_F(OpenedMessageTest, RoutedRecipientsAreNotDeliveredHere) {
  // A user of FAROFFICE, reached through it.
  Session* office = CreateSession(path());
  ASSERT_EQ(LoginSession(office, "HEADOFFICE", "Secret"), 0);
  {
    // The inner braces end this object's life before its session is logged out and deleted.
    OwnedObject directory(OpenObject(office, nullptr, object_type::kDirectory));
    ASSERT_EQ(CreateDirectoryEntry(directory.get(), "Far, Fred", 'R', "", "FAROFFICE", nullptr), 0);
  }
  LogoutSession(office);
  DeleteSession(office);
  po::test::MessageToPost plan;
  plan.subject = "Far and near";
  plan.recipients = {{kBrown, 8}, {"Far, Fred", 8}};
  ASSERT_EQ(po::test::PostMessage(path(), kSmith, "pw", plan).error, 0);

  VimHandle message = OpenMessage(Find("Far and near"));
  char names[3][32] = {};
  // 9 is neither of the two possible answers, so a 0 for the routed recipient must really have
  // been stored.
  std::uint16_t local[3] = {9, 9, 9};
  VimNameRecord records[3] = {};
  VimAttrDesc descriptors[] = {
      {53, sizeof names[0], names}, {262, sizeof local[0], local}, {75, sizeof records[0], records}};
  VimRef position{0, 0};
  std::uint16_t count = 3;
  std::uint16_t more = 0;
  ASSERT_EQ(VIMEnumerateMessageRecipients(message, 97, &position, 1, 3, descriptors, &count, &more), 0u);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0], "Ann Brown");
  EXPECT_EQ(local[0], 1);
  // The directory entry "Far, Fred" comes back with the first name in front, and its address names
  // the recipient's own office.
  EXPECT_STREQ(names[1], "Fred Far");
  EXPECT_EQ(local[1], 0) << "a recipient with a route";
  EXPECT_STREQ(records[1].address, "Fred Far at FAROFFICE");
}

TEST_F(OpenedMessageTest, ItemRecordsAreLaidOutByteForByte) {
  VimHandle lunch = OpenMessage(Find("Lunch plans"));
  // Room for two records with only one requested: the 0xEE bytes of the second reveal a write past
  // the first.
  std::vector<std::uint8_t> bytes(2 * sizeof(VimItemRecord), 0xEE);
  VimRef position{0, 0};
  std::uint16_t count = 1;
  std::uint16_t more = 9;
  // Selector 13 takes its class through a pointer; class 58 here covers the same items as selector
  // 58, which takes a null pointer.
  const std::uint32_t every = 58;
  ASSERT_EQ(VIMEnumerateMessageItems(lunch, &position, 1, &count, reinterpret_cast<VimItemRecord*>(bytes.data()),
                                     13, &every, &more),
            0u);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(more, 0);
  const std::uint8_t* r = bytes.data();
  // The offsets follow from the field widths: 4 + 64 = 68, 68 + 256 = 324, 324 + 256 = 580, then
  // three words of four bytes up to 592.
  EXPECT_EQ(Le32(r), 6u) << "class 58 resolves a file item to 6";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 4)), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 68)), "notes.txt") << "the date stamp comes off";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 324)), "");
  EXPECT_EQ(Le32(r + 580), 10u);
  // The call moves the position to the last item it returned, which here is the only one.
  EXPECT_EQ(Le32(r + 584), position.id);
  EXPECT_EQ(Le32(r + 588), 3u);
  EXPECT_EQ(bytes[sizeof(VimItemRecord)], 0xEE) << "one record asked for, one written";

  const std::vector<VimItemRecord> budget = Items(budget_);
  ASSERT_EQ(budget.size(), 1u);
  EXPECT_EQ(budget[0].item_class, 62u);
  EXPECT_STREQ(budget[0].type, "VIM_TEXT");
  EXPECT_STREQ(budget[0].title, "Body");
  EXPECT_EQ(budget[0].size, 1000u);
  EXPECT_EQ(budget[0].item_type, 1u);

  VimHandle scan = OpenMessage(Find("Scan"));
  const std::vector<VimItemRecord> fax = Items(scan, 13, 62);
  // The message has an image item as well, so a count of 1 shows that class 62 filters and does
  // not just return everything.
  ASSERT_EQ(fax.size(), 1u) << "an image item is no content item";
  EXPECT_STREQ(fax[0].type, "VIM_FAX");
  EXPECT_EQ(fax[0].item_type, 4u);
  EXPECT_EQ(Items(scan, 13, 6).size(), 0u);
  EXPECT_EQ(Items(lunch, 13, 6).size(), 1u);
  EXPECT_EQ(Items(lunch, 13, 62).size(), 0u);
  const std::vector<VimItemRecord> unfiltered = Items(lunch, 13, 0);
  ASSERT_EQ(unfiltered.size(), 1u);
  // Class 0 lists the file item but leaves its class at 0, whereas class 58 above resolved the
  // same item to 6.
  EXPECT_EQ(unfiltered[0].item_class, 0u);
  VIMCloseMessage(scan);
  VIMCloseMessage(lunch);
}

TEST_F(OpenedMessageTest, ItemSelectorsAndClassesAreChecked) {
  VimItemRecord records[2];
  VimRef position{0, 0};
  std::uint16_t count = 2;
  std::uint16_t more = 0;
  const std::uint32_t image = 4;
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 1, &count, records, 13, &image, &more), St(16));
  // Selector 13 cannot work without a class, so the null pointer that selector 58 accepts is
  // refused here.
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 1, &count, records, 13, nullptr, &more), St(5));
  // 0x1003A has 58 in its low 16 bits; it is refused because the selector is compared as a whole.
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 1, &count, records, 0x1003A, nullptr, &more), St(5));
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 1, &count, records, 7, nullptr, &more), St(5));
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 1, &count, nullptr, 58, nullptr, &more), St(5));
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 2, &count, records, 58, nullptr, &more), St(5));
  // A position whose id matches no item gives 1. The container call after it keeps this position
  // and still gives 10, as the handle is checked before the position.
  position = VimRef{0x7FFF, 0};
  EXPECT_EQ(VIMEnumerateMessageItems(budget_, &position, 1, &count, records, 58, nullptr, &more), St(1));
  EXPECT_EQ(VIMEnumerateMessageItems(container_, &position, 1, &count, records, 58, nullptr, &more), St(10));
  // None of the refused calls may have harmed the open message.
  EXPECT_EQ(Items(budget_).size(), 1u);
}

TEST_F(OpenedMessageTest, AnAttachedMessageIsOpenedFromItsCarrier) {
  const std::vector<VimItemRecord> attached = Items(forward_, 13, 56);
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached[0].item_class, 56u);
  EXPECT_STREQ(attached[0].type, "");
  EXPECT_EQ(attached[0].item_type, 0u);
  EXPECT_EQ(Items(forward_).size(), 1u) << "selector 58 lists the carrier's own items";

  VimHandle inner = OpenAttached();
  ASSERT_NE(inner, VIM_NO_HANDLE);
  GuardedElement subject(64);
  ASSERT_EQ(Header(inner, 91, &subject), 0u);
  EXPECT_EQ(subject.Text(), "Budget report");
  GuardedElement author(64);
  ASSERT_EQ(Header(inner, 35, &author), 0u);
  EXPECT_EQ(author.Text(), "John Smith");
  // Its items are its attached messages only: it has none.
  EXPECT_EQ(Items(inner).size(), 0u);
  EXPECT_EQ(Items(inner, 13, 62).size(), 0u);
  VimItemRecord records[1];
  VimRef position{5, 0};
  std::uint16_t count = 1;
  std::uint16_t more = 0;
  const std::uint32_t text = 62;
  // The same class listed from the start gives an empty list without error, so the 5 comes from
  // starting at an id in a list that has nothing.
  EXPECT_EQ(VIMEnumerateMessageItems(inner, &position, 1, &count, records, 13, &text, &more), St(5));
  // What an attached message cannot do.
  VimBufferDesc content{0, nullptr, 0, "out.txt"};
  // These calls get 10 for the kind of handle: an attached message offers its header and its own
  // attached messages, but no content, stream or file.
  EXPECT_EQ(VIMGetMessageItem(inner, VimRef{1, 1}, nullptr, 55, &content), St(10));
  EXPECT_EQ(VIMWriteMessageToFile(inner, 0, "inner.msg"), St(10));
  VimHandle stream = VIM_NO_HANDLE;
  EXPECT_EQ(VIMOpenMessageItem(inner, VimRef{1, 1}, nullptr, 55, &stream), St(10));
  EXPECT_EQ(VIMCloseMessage(inner), 0u);

  VimHandle none = 5;
  EXPECT_EQ(VIMOpenAttachedMessage(forward_, VimRef{0, 0}, &none), St(5));
  EXPECT_EQ(none, VIM_NO_HANDLE);
  EXPECT_EQ(VIMOpenAttachedMessage(forward_, VimRef{0x7FFF, 0}, &none), St(5));
  // The id is valid in forward_ only; a reference means nothing in a message other than its
  // carrier.
  EXPECT_EQ(VIMOpenAttachedMessage(budget_, VimRef{attached[0].id, 0}, &none), St(5));
  EXPECT_EQ(VIMOpenAttachedMessage(container_, VimRef{attached[0].id, 0}, &none), St(10));
}

TEST_F(OpenedMessageTest, OpeningChecksItsArguments) {
  VimHandle opened = 3;
  const VimRef budget = Find("Budget report");
  EXPECT_EQ(VIMOpenMessage(container_, VimRef{0, 0}, nullptr, &opened), St(5));
  EXPECT_EQ(opened, VIM_NO_HANDLE);
  // Only its address matters: a reserved pointer that is not null gives 16, even with a good
  // reference.
  int reserved = 0;
  EXPECT_EQ(VIMOpenMessage(container_, budget, &reserved, &opened), St(16));
  EXPECT_EQ(VIMOpenMessage(container_, budget, nullptr, nullptr), St(5));
  EXPECT_EQ(VIMOpenMessage(session_, budget, nullptr, &opened), St(10));
  // The id alone is not enough: with a second number that does not belong to it the reference is
  // refused with 1.
  EXPECT_EQ(VIMOpenMessage(container_, VimRef{budget.id, 0x7FFF0}, nullptr, &opened), St(1));
  EXPECT_EQ(VIMOpenMessage(container_, VimRef{Find("Plan A", 256, "Projects").id, 0}, nullptr, &opened), St(5));
  EXPECT_EQ(opened, VIM_NO_HANDLE);
  EXPECT_EQ(VIMCloseMessage(budget_), 0u);
  // Closing ends the handle, so a second close meets a handle that is no longer a message.
  EXPECT_EQ(VIMCloseMessage(budget_), St(10));
}

TEST_F(OpenedMessageTest, EmptyEnumerationHasNothingFromTheStart) {
  // A zero size and a null buffer pass here, since this enumeration never has anything to store.
  VimAttrDesc descriptor{53, 0, nullptr};
  VimRef position{0, 0};
  std::uint16_t count = 4;
  std::uint16_t more = 4;
  ASSERT_EQ(VIMEnumerateMessageEmpty(budget_, 0, &position, 1, 1, &descriptor, &count, &more), 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(more, 0);
  position.id = 3;
  // Only the start of an empty list is a valid position; any id to continue from, here 3, gives 5.
  // With the container handle the same position gives 10.
  EXPECT_EQ(VIMEnumerateMessageEmpty(budget_, 0, &position, 1, 1, &descriptor, &count, &more), St(5));
  EXPECT_EQ(VIMEnumerateMessageEmpty(container_, 0, &position, 1, 1, &descriptor, &count, &more), St(10));
  EXPECT_EQ(VIMReservedMessageCall(), St(16));
}

}  // namespace
}  // namespace po::vim

namespace po::vim {
namespace {

// Everything the reading calls do with each inbox message; the statuses
// do not matter, only that every call comes back.
void ReadEverything(VimHandle container) {
  VimRef position{0, 0};
  // Damaged data might go on reporting more forever, so the number of passes is capped at 20.
  for (int guard = 0; guard < 20; ++guard) {
    VimRef reference{};
    char subject[64];
    // Item 76 supplies the reference that opens the message below; the subject is fetched only to
    // make the call read it.
    VimAttrDesc descriptors[] = {{76, sizeof reference, &reference}, {91, sizeof subject, subject}};
    // Set anew on each pass, because the call replaces the room it is given with the number it
    // found.
    std::uint16_t count = 1;
    std::uint16_t more = 0;
    if (VIMEnumerateMessages(container, &position, 1, 2, descriptors, &count, 58, nullptr, 0, &more) != 0 ||
        count == 0) {
      return;
    }
    VimHandle message = VIM_NO_HANDLE;
    if (VIMOpenMessage(container, reference, nullptr, &message) == 0) {
      char author[64];
      VimNameRecord record;
      std::uint8_t date[12];
      VimAttrDesc header[] = {{35, sizeof author, author}, {34, sizeof record, &record}, {19, sizeof date, date}};
      VIMGetMessageHeader(message, 3, header);
      VimItemRecord items[4];
      VimRef at{0, 0};
      std::uint16_t n = 4;
      if (VIMEnumerateMessageItems(message, &at, 1, &n, items, 58, nullptr, &more) == 0) {
        // The count comes out of damaged data, so the second bound keeps the index inside the four
        // records whatever n says.
        for (std::uint16_t i = 0; i < n && i < 4; ++i) {
          char content[2048];
          VimBufferDesc desc{sizeof content, content, 0, nullptr};
          VIMGetMessageItem(message, VimRef{items[i].id, items[i].item_type}, nullptr, 55, &desc);
          // The field holds 2048 going in and a length coming out. Even a damaged item length must
          // not make the call report more than the buffer can hold.
          EXPECT_LE(desc.size, sizeof content);
        }
      }
      VIMCloseMessage(message);
    }
    if (more == 0) return;
  }
}

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string, which
// the size check in the test below then catches.
std::string Contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(OpenedMessageTest, DamagedStoredMessagesGiveStatusesNotCrashes) {
  // The message database and Ann Brown's mailbox file, each damaged in
  // turn at many places.
  for (const char* file : {"msgvault", "usr00002"}) {
    const std::string path = fixture_.File(file);
    const std::string original = Contents(path);
    ASSERT_GT(original.size(), 1024u) << file;
    // Starts past the first 512 bytes and moves on by 61, an odd step, so the 24 damaged bytes
    // fall at changing alignments: 512, 573, 634 and so on. The condition keeps each stretch
    // inside the file.
    for (std::size_t at = 512; at + 24 < original.size(); at += 61) {
      std::string damaged = original;
      // The pattern varies from byte to byte, 0xA5, 0xA2, 0xAB and onward. Each round starts from
      // a copy of the original, so damage does not pile up.
      for (std::size_t i = 0; i < 24; ++i) damaged[at + i] = static_cast<char>(0xA5 ^ (i * 7));
      // The temporary stream closes with the statement, so the damaged bytes are written out
      // before the container is opened.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
      VimHandle fresh = VIM_NO_HANDLE;
      // Refusing to open is as good an answer as opening; only an opened container is read and
      // closed.
      if (VIMOpenMessageContainer(session_, nullptr, &fresh) == 0) {
        ReadEverything(fresh);
        VIMCloseMessageContainer(fresh);
      }
    }
    // Puts the file back before the next one is damaged, so just one of the two is bad at a time.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
  }
}

}  // namespace
}  // namespace po::vim
