// Attached messages: their entries, the record they stand for, copying
// them from a stored message and from another attached message, and
// damaged entries and embedded records.

#include <gtest/gtest.h>

#include <functional>

#include "engine/files/column_scramble.h"
#include "engine/files/msg_pt.h"
#include "messages/record/field_code.h"
#include "messages/record/stream_entry.h"
#include "tests/messages/compose_fixture.h"
#include "tests/support/message_poster.h"

namespace po::test {
namespace {

std::string SubjectOf(HeadBuf& record) {
  // The buffer starts zeroed, so a lookup that writes nothing gives an empty string.
  char subject[128] = {};
  record.GetSpecial(field_code::kSubjectText, subject, sizeof subject, 0);
  return subject;
}

// Rewrites the unit of `n` bytes at `at` of msgvault after `change` has
// had its way with its bytes, as a damaged station might have left it.
// The cipher works on the file's 512-byte blocks, so the blocks around the
// unit are read and written whole.
void PatchUnit(Session* session, std::int32_t at, std::uint32_t n, const std::function<void(std::uint8_t*)>& change) {
  constexpr std::uint32_t kBlock = MsgPT::kBlockSize;
  MsgPT& file = *session->message_file();
  // The start is rounded down and the end up to a block boundary. With 512-byte blocks, a unit of
  // 100 bytes at 1,000 gives `from` 512 and `to` 1,536: two blocks, as the unit crosses 1,024.
  const std::uint32_t from = static_cast<std::uint32_t>(at) / kBlock * kBlock;
  const std::uint32_t to = (static_cast<std::uint32_t>(at) + n + kBlock - 1) / kBlock * kBlock;
  std::vector<std::uint8_t> blocks(to - from);
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
  // file unpatched or half patched.
  ASSERT_TRUE(file.ReopenFile(kOpenReadWrite));
  file.Flush();
  ASSERT_TRUE(file.Seek(static_cast<std::int32_t>(from)));
  ASSERT_EQ(file.Read(blocks.data(), to - from), to - from);
  std::uint8_t* unit = blocks.data() + (static_cast<std::uint32_t>(at) - from);
  std::vector<std::uint8_t> plain(n);
  // Both cipher calls get the same `n`, so a caller has to name one whole scrambled unit: the
  // 32-byte record header, or the rest of the header part behind it.
  ColumnScramble::Unscramble(unit, plain.data(), n);
  change(plain.data());
  ColumnScramble::Scramble(plain.data(), unit, n);
  // The read moved the file position, so it is set back for the blocks to land where they came
  // from.
  ASSERT_TRUE(file.Seek(static_cast<std::int32_t>(from)));
  ASSERT_EQ(file.Write(blocks.data(), to - from), to - from);
  ASSERT_EQ(file.FlushBuffer(), to - from);
  file.Flush();
}

// Each test starts with two stored messages to Jones: the inner one with a text item, and the
// outer one with a file item and the inner one attached. Tests read from these and compose into
// the fixture's own message. The parameter goes to Start, before anything is posted.
class AttachedTest : public ComposeTest, public ::testing::WithParamInterface<std::uint8_t> {
 protected:
  void SetUp() override {
    Start(GetParam());
    MessageToPost inner;
    inner.subject = "Inner";
    inner.recipients = {{kJones, 8}};
    inner.items = {{item_type::kText, "Words", "inside"}};
    // The inner message is posted first because the outer one names it by the slot and sequence
    // this post returns.
    const PostedMessage first = PostMessage(session(), inner);
    ASSERT_EQ(first.error, err::kOk);
    inner_ = {first.slot, first.sequence};
    MessageToPost outer;
    outer.subject = "Outer";
    outer.recipients = {{kJones, 8}};
    outer.items = {{item_type::kFile, "DATA.BIN", Pattern(600, 4)}};
    outer.attached = inner_;
    const PostedMessage second = PostMessage(session(), outer);
    ASSERT_EQ(second.error, err::kOk);
    outer_ = {second.slot, second.sequence};
  }
  // Stores the message being composed for Jones and reads it back.
  MessageContent StoreForJones() {
    HeadBuf& composed = record();
    // EXPECT is used because gtest's ASSERT needs a function returning void; after a failed store
    // the read below still runs.
    EXPECT_TRUE(composed.AppendField(field_code::kTo, "Ann Jones"));
    EXPECT_EQ(composed.Store(1).error, err::kOk);
    // The source record stays set until Store has run, since a forwarded entry stands for it
    // rather than for copied bytes.
    composed.set_source_record(nullptr);
    return ReadMessageContent(session(), composed.slot(), composed.expected_sequence());
  }
  StoredMessage inner_;
  StoredMessage outer_;
};

TEST_P(AttachedTest, AnAttachedEntryFollowsTheStreamsAndStandsForTheSourceRecord) {
  Object items = Open(message_.get(), object_type::kItems);
  Object streams = AddItem(items, "Two streams");
  ASSERT_EQ(As<Seg>(streams).Add(nullptr, 1, nullptr), err::kOk);
  ASSERT_EQ(As<Seg>(streams).Add(nullptr, 0, nullptr), err::kOk);
  auto source = std::make_shared<HeadBuf>(session(), inner_.slot, inner_.sequence);
  record().set_source_record(source);

  ForSeg attached(message_.get(), kStreamSelector);  // any selector lists the attached messages
  EXPECT_EQ(attached.Count(), 0u);
  ASSERT_EQ(attached.Add(nullptr, 0, nullptr), err::kOk);
  // Fields start behind the 32-byte header: the stream entries take the first two places, so the
  // attached entry is the third.
  EXPECT_EQ(record().FieldType(32 + 2 * kEntryFieldSize), 19u) << "behind the two stream entries";
  EXPECT_EQ(record().header().entry_count, 2u) << "attached entries are not counted";
  EXPECT_EQ(attached.Count(), 1u);
  EXPECT_EQ(GetMaxCount(&attached), 32u);

  // Taken after set_source_record, so the composed record's own hold is already counted and
  // `carried` is the one new owner.
  const long uses = source.use_count();
  {
    const std::shared_ptr<HeadBuf> carried = attached.GetRecord();
    EXPECT_EQ(carried, source) << "the source record itself, not a copy";
    EXPECT_EQ(source.use_count(), uses + 1);
  }
  Object under = Open(&attached, object_type::kItems);
  EXPECT_EQ(CountEntries(under.get()), 1u) << "its items are the source's";
  record().set_source_record(nullptr);
}

TEST_P(AttachedTest, AStoredMessagesAttachedMessagesAreCopiedIntoANewOne) {
  RecordMessage outer(session(), outer_.slot, outer_.sequence);
  ForSeg from(&outer, kAttachedSelector);
  ASSERT_EQ(from.Count(), 1u);
  ForSeg to(message_.get(), kAttachedSelector);
  // Given another list, Add copies the message of that list's current entry; with nullptr, as in
  // the test above, the entry stands for the source record.
  ASSERT_EQ(to.Add(&from, 0, nullptr), err::kOk);
  EXPECT_NE(StreamEntry(to.CurrentEntryField()).position(), 0u);
  // No source record is set in this test, so the subject has to come from the copied bytes that
  // the entry's position names.
  EXPECT_EQ(SubjectOf(*to.GetRecord()), "Inner") << "readable before the store";

  const MessageContent content = StoreForJones();
  ASSERT_EQ(content.error, err::kOk);
  ASSERT_EQ(content.attached.size(), 1u);
  EXPECT_EQ(content.attached[0].subject, "Inner");
  EXPECT_EQ(content.attached[0].item_titles, std::vector<std::string>{"Words"});
}

TEST_P(AttachedTest, AnAttachedMessageCanItselfBeForwarded) {
  RecordMessage outer(session(), outer_.slot, outer_.sequence);
  ForSeg carried(&outer, kAttachedSelector);
  const std::shared_ptr<HeadBuf> embedded = carried.GetRecord();
  ASSERT_TRUE(embedded);
  ASSERT_EQ(embedded->header().kind, kAttachedRecordKind);
  // The source is here a record embedded in another message, not one with a slot of its own.
  record().set_source_record(embedded);
  ForSeg attached(message_.get(), kAttachedSelector);
  ASSERT_EQ(attached.Add(nullptr, 0, nullptr), err::kOk);
  // Add had no list to take a length from, so the entry gets the embedded record's loaded length
  // before the store.
  StreamEntry(attached.CurrentEntryField()).set_length(embedded->LoadedLength());

  const MessageContent content = StoreForJones();  // no fatal error on the way
  ASSERT_EQ(content.error, err::kOk);
  ASSERT_EQ(content.attached.size(), 1u);
  EXPECT_EQ(content.attached[0].subject, "Inner");
}

TEST_P(AttachedTest, ADamagedEmbeddedHeaderGivesNoRecord) {
  RecordMessage outer(session(), outer_.slot, outer_.sequence);
  ForSeg carried(&outer, kAttachedSelector);
  const StreamEntry entry(carried.CurrentEntryField());
  // An entry's position counts from the start of its carrier record, so the sum is a place in the
  // file.
  const std::int32_t at = outer.record()->position() + static_cast<std::int32_t>(entry.position());
  PatchUnit(session(), at, MsgRecordHeader::kSize, [](std::uint8_t* header) {
    // The low byte comes first: 0x01 + 0x10 * 256 = 4,097.
    header[8] = 0x01;  // header-part length 4,097
    header[9] = 0x10;
  });
  // Opened after the patch, so that it reads the changed bytes.
  RecordMessage again(session(), outer_.slot, outer_.sequence);
  ForSeg list(&again, kAttachedSelector);
  // Counting looks at the carrier's entries, which are intact; the damage shows only when the
  // embedded record is asked for.
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetRecord(), nullptr);
  Object items = Open(&list, object_type::kItems);
  EXPECT_EQ(CountEntries(items.get()), 0u);
  const MessageContent content = ReadMessageContent(session(), outer_.slot, outer_.sequence);
  EXPECT_EQ(content.error, err::kMessageUnreadable);
  ASSERT_EQ(content.items.size(), 1u) << "the carrier's own items still read";
  EXPECT_TRUE(content.items[0].streams[0].bytes == Pattern(600, 4));
}

TEST_P(AttachedTest, AnEntryNamingBytesOutsideItsRecordIsRefused) {
  RecordMessage outer(session(), outer_.slot, outer_.sequence);
  // Loaded first because the header's length field below sizes the unit to patch.
  ASSERT_TRUE(outer.record()->LoadAll());
  const MsgRecordHeader h = outer.record()->header();
  const std::int32_t at = outer.record()->position() + 32;
  PatchUnit(session(), at, h.header_part_length - 32u, [](std::uint8_t* leading) {
    // The unit begins with the first entry, so entry offsets apply directly. 0x40 in the length's
    // top byte makes it at least 0x40000000, about a thousand million bytes.
    leading[entry_at::kLength + 3] = 0x40;  // the first entry's length past the body
  });
  const MessageContent content = ReadMessageContent(session(), outer_.slot, outer_.sequence);
  EXPECT_EQ(content.error, err::kMessageUnreadable) << "the record does not load";
  // Unlike a damaged embedded header, a bad entry in the carrier's own header part costs the whole
  // record: its items and streams both list as empty.
  RecordMessage damaged(session(), outer_.slot, outer_.sequence);
  Object damaged_items = Open(&damaged, object_type::kItems);
  EXPECT_EQ(CountEntries(damaged_items.get()), 0u);
  Object damaged_streams = Open(&damaged, object_type::kContentStreams);
  EXPECT_EQ(CountEntries(damaged_streams.get()), 0u);
  char none = 0;
  EXPECT_EQ(As<Seg>(damaged_streams).ReadStream(1, &none, false), 0u);

  // A composed message's borrowed stream that lies past the message database.
  Object items = Open(message_.get(), object_type::kItems);
  Object streams = AddItem(items, "Far away");
  Seg& seg = As<Seg>(streams);
  ASSERT_EQ(seg.Add(nullptr, 0, nullptr), err::kOk);
  // This lies 4,096 below 2^31, so adding the length of 100 still fits a signed 32-bit offset and
  // the read fails for want of data, not by overflow.
  StreamEntry(seg.CurrentEntryField()).set_position(0x7FFFF000);
  StreamEntry(seg.CurrentEntryField()).set_length(100);
  seg.FlushStream();
  char byte = 0;
  EXPECT_EQ(seg.ReadStream(1, &byte, false), 0u);
  // A count of 0 could also mean an empty stream; the error code tells the two apart.
  EXPECT_EQ(seg.stream_error(), err::kUnknownSegment);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, AttachedTest, ::testing::Values(0, 2));

}  // namespace
}  // namespace po::test
