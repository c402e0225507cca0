// Items of a message: adding and deleting with their streams, titles,
// types and sizes, and the limits on items and on the record.

#include <gtest/gtest.h>

#include <string>

#include "messages/lists/msg_ref_q.h"
#include "messages/record/field_code.h"
#include "messages/record/stream_entry.h"
#include "tests/messages/compose_fixture.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

constexpr AttributeCode kTitle = MakeAttribute(kAttrText, 3);

class ItemsTest : public ComposeTest {
 protected:
  void SetUp() override { Start(); }
  // Reads the title of the current item, so the caller positions the list first. The buffer holds
  // more than the 60 characters a title may have, and an error gives a text that no test uses as a
  // title.
  static std::string TitleOf(Object& items) {
    char title[128] = {};
    return GetAttribute(items.get(), kTitle, title, sizeof title) == err::kOk ? title : "<none>";
  }
  // Adds an item with one stream of `type` holding `bytes` (and, for a
  // text item, an empty attribute stream first).
  void AddFilled(Object& items, const std::string& title, std::uint16_t type, const std::string& bytes) {
    // The returned list holds the streams of the item just added, so everything below goes to that
    // item.
    Object streams = AddItem(items, title);
    Seg& seg = As<Seg>(streams);
    if (type == item_type::kText) {
      // The second argument of Add becomes the entry's sub-stream: 1 for the attribute stream of a
      // text item, 0 for the body. The body is added last so that it is the current entry when the
      // bytes are written.
      ASSERT_EQ(seg.Add(nullptr, 1, nullptr), err::kOk);
      StreamEntry(seg.CurrentEntryField()).set_item_type(item_type::kText);
    }
    ASSERT_EQ(seg.Add(nullptr, 0, nullptr), err::kOk);
    StreamEntry(seg.CurrentEntryField()).set_item_type(type);
    ASSERT_TRUE(WriteUnits(seg, bytes));
  }
  // Every entry's item index and sub-stream, in record order.
  std::vector<std::pair<int, int>> Entries() {
    std::vector<std::pair<int, int>> entries;
    for (std::uint32_t n = 0; n < record().header().entry_count; ++n) {
      // StreamEntry wants a pointer to writable bytes, which is why the const is cast away; the
      // entry is only read here.
      const StreamEntry entry(const_cast<std::uint8_t*>(record().EntryAt(n)));
      entries.emplace_back(entry.item_index(), entry.sub_stream());
    }
    return entries;
  }
};

TEST_F(ItemsTest, DeletingTheSecondOfThreeMovesTheThirdsStreamsDown) {
  Object items = Open(message_.get(), object_type::kItems);
  AddFilled(items, "One", item_type::kText, "first");
  AddFilled(items, "Two", item_type::kFile, Pattern(700, 1));
  AddFilled(items, "Three", item_type::kFile, "third");
  ASSERT_EQ(CountEntries(items.get()), 3u);
  // Three items have four streams, because the text item has an attribute stream besides its body,
  // and each stream has its own scratch file.
  ASSERT_EQ(ScratchFiles().size(), 4u);

  items->SetCurrent(2);
  ASSERT_EQ(DeleteEntry(items.get()), err::kOk);
  EXPECT_EQ(CountEntries(items.get()), 2u);
  EXPECT_EQ(record().header().item_count, 2u);
  EXPECT_EQ(CurrentEntry(items.get()), 2u) << "the last item is current";
  EXPECT_EQ(TitleOf(items), "Three");
  // Item indexes in the entries count from 0. "One" keeps its streams 1 and 0 under index 0, and
  // the entry of "Three" goes from index 2 to 1. Were it not renumbered, the item would lose its
  // stream.
  EXPECT_EQ(Entries(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}, {1, 0}}));
  EXPECT_EQ(ScratchFiles().size(), 3u) << "the deleted item's stream file went with it";
  // Opened under the current item, now "Three" as number 2, so this reads through the renumbered
  // entry.
  Object third = Open(items.get(), object_type::kContentStreams);
  EXPECT_EQ(ReadUnits(As<Seg>(third)), "third") << "its streams stay its own";
  items->SetCurrent(1);
  EXPECT_EQ(TitleOf(items), "One");
}

TEST_F(ItemsTest, TypeAndSizeComeFromTheItemsStreams) {
  Object items = Open(message_.get(), object_type::kItems);
  AddFilled(items, "Letter", item_type::kText, Pattern(1500, 2));
  ASSERT_EQ(AddNamedEntry(items.get(), "Bare"), err::kOk);
  AddFilled(items, "Form", item_type::kForm, "x");

  struct Case {
    std::uint32_t item;
    EngineError type_answer;
    std::uint16_t type;
    std::uint32_t size;
  };
  // Item 2 has a title but no stream, so there is nothing to take a type from and the request
  // fails, while its size is a valid 0. For the letter the empty attribute stream adds nothing:
  // the size is the body's 1500 bytes.
  for (const Case& c : {Case{1, err::kOk, item_type::kText, 1500}, Case{2, err::kForeignBuffer, 0, 0},
                        Case{3, err::kOk, item_type::kForm, 1}}) {
    SCOPED_TRACE(c.item);
    items->SetCurrent(c.item);
    std::uint16_t type = 0;
    // A start value that none of the cases expects, so a size of 0 must really have been written.
    std::uint32_t size = 99;
    EXPECT_EQ(GetAttribute(items.get(), kAttrItemType, &type, sizeof type), c.type_answer);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(GetAttribute(items.get(), kAttrItemSize, &size, sizeof size), err::kOk);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(ItemsTest, TitlesAreCutAndStandBeforeTheAuthor) {
  Object items = Open(message_.get(), object_type::kItems);
  // One character over the limit: an item title of 61 characters is accepted and cut to 60, not
  // refused.
  const std::string long_title(61, 'T');
  ASSERT_EQ(AddNamedEntry(items.get(), long_title.c_str()), err::kOk);
  EXPECT_EQ(TitleOf(items), long_title.substr(0, 60));
  const std::uint32_t title = record().FindField(field_code::kItemTitleText);
  EXPECT_LT(title, record().FindField(field_code::kAuthor));
  // A different attribute code from kTitle sets the same title. The new text is shorter, 7
  // characters for 60, and still has to take the old field's place instead of being appended.
  EXPECT_EQ(SetAttribute(items.get(), 0x10000020, "Renamed"), err::kOk);
  EXPECT_EQ(TitleOf(items), "Renamed");
  EXPECT_EQ(record().FindField(field_code::kItemTitleText), title) << "in the same place";
}

TEST_F(ItemsTest, TheTwentyFirstItemIsRefused) {
  Object items = Open(message_.get(), object_type::kItems);
  for (int n = 1; n <= 20; ++n) ASSERT_EQ(AddNamedEntry(items.get(), ("Item " + std::to_string(n)).c_str()), err::kOk);
  // The length before the refused call; comparing it afterwards shows that the limit is checked
  // before a title is put into the record.
  const std::uint32_t loaded = record().LoadedLength();
  EXPECT_EQ(AddNamedEntry(items.get(), "One too many"), err::kFull);
  EXPECT_EQ(CountEntries(items.get()), 20u);
  EXPECT_EQ(record().LoadedLength(), loaded) << "nothing changed";
  EXPECT_EQ(GetMaxCount(items.get()), 20u);
}

TEST_F(ItemsTest, ATitleThatDoesNotFitIsRefusedAndTheItemsStayNumbered) {
  Object items = Open(message_.get(), object_type::kItems);
  ASSERT_EQ(AddNamedEntry(items.get(), "First"), err::kOk);
  ASSERT_EQ(AddNamedEntry(items.get(), "Second"), err::kOk);
  // Fill the record to within a few bytes of its limit.
  const std::string name(100, 'r');
  while (record().LoadedLength() + 102 + 2 < kLoadLimit) ASSERT_TRUE(record().AppendField(field_code::kTo, name.c_str()));
  // The loop below stops once the loaded length plus 8 reaches the limit, so at most 8 bytes of
  // room remain. Replacing "First" with these 60 characters would need 55 more.
  const std::string text(60, 'n');
  while (record().LoadedLength() + 8 < kLoadLimit) ASSERT_TRUE(record().AppendField(field_code::kTo, "ab"));

  items->SetCurrent(1);
  EXPECT_EQ(SetAttribute(items.get(), kTitle, text.c_str()), err::kFull);
  EXPECT_EQ(TitleOf(items), "First") << "the old title stays";
  // A refused title must not leave an untitled item behind; otherwise the count would be 3 and
  // later titles would no longer match their items.
  EXPECT_EQ(AddNamedEntry(items.get(), text.c_str()), err::kFull);
  EXPECT_EQ(CountEntries(items.get()), 2u);
  items->SetCurrent(2);
  EXPECT_EQ(TitleOf(items), "Second");
}

TEST_F(ItemsTest, AStoredMessagesItemsAreNotChanged) {
  Object items = Open(message_.get(), object_type::kItems);
  AddFilled(items, "Kept", item_type::kText, "as it was");
  ASSERT_EQ(Store().error, err::kOk);
  // Opens the record again by the slot and sequence under which it was stored. Reading its items
  // works as before, but adding, deleting and renaming fail because the record is no longer being
  // composed.
  RecordMessage stored(session(), record().slot(), record().expected_sequence());
  Object stored_items = Open(&stored, object_type::kItems);
  EXPECT_EQ(CountEntries(stored_items.get()), 1u);
  EXPECT_EQ(AddNamedEntry(stored_items.get(), "More"), err::kFailure);
  EXPECT_EQ(DeleteEntry(stored_items.get()), err::kFailure);
  EXPECT_EQ(SetAttribute(stored_items.get(), kTitle, "Other"), err::kFailure);
  EXPECT_EQ(TitleOf(stored_items), "Kept");
}

TEST_F(ItemsTest, AnItemCopiedFromAStoredMessageSharesItsStreams) {
  Object items = Open(message_.get(), object_type::kItems);
  const std::string body = Pattern(5000, 9);
  AddFilled(items, "Shared", item_type::kText, body);
  // A stored message in Smith's folder, so that the copy can find it again.
  MessageToPost plan;
  plan.subject = "Original";
  plan.recipients = {{kFolderTitle, 256}};
  plan.items = {{item_type::kText, "Shared", body}};
  ASSERT_EQ(PostMessage(session(), plan).error, err::kOk);
  const std::vector<HeldMessage> kept = FolderMessages(session(), kFolderTitle);
  ASSERT_EQ(kept.size(), 1u);
  RecordMessage original(session(), kept[0].slot, kept[0].sequence);
  // The cursor that reached it would name its container.
  BackReference back;
  // The back reference names the link and the container through which the message was reached, and
  // the copied streams need it to find their source again.
  back.link = kept[0].link;
  back.container = kept[0].container;
  original.record()->set_back_reference(back);

  Object source_items = Open(&original, object_type::kItems);
  Object copy = Open(message_.get(), object_type::kItems);
  ASSERT_EQ(AddFromObject(copy.get(), source_items.get(), 0, nullptr), err::kOk);
  EXPECT_EQ(TitleOf(copy), "Shared");
  Object streams = Open(copy.get(), object_type::kContentStreams);
  ASSERT_EQ(CountEntries(streams.get()), 2u);
  // After this step the body is current and no longer the empty attribute stream. A position other
  // than 0 marks a stream that lies in a stored message.
  NextEntry(streams.get());
  EXPECT_NE(StreamEntry(As<Seg>(streams).CurrentEntryField()).position(), 0u) << "shared, not copied";
  EXPECT_TRUE(ReadUnits(As<Seg>(streams)) == body);
  // One reference belongs to the link in the folder and one to the message being composed.
  // Clearing the message references gives the second back, and the count returns to 1.
  EXPECT_EQ(FolderMessages(session(), kFolderTitle)[0].references, 2) << "the borrowed stream keeps it alive";
  record().MessageReferences()->Clear();
  EXPECT_EQ(FolderMessages(session(), kFolderTitle)[0].references, 1);
}

}  // namespace
}  // namespace po::test
