// Records stored in msgvault and loaded back: the stored units and their
// bytes, the checks of the three-step load against damaged records, the
// hiding of blind recipients and the stored reference count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/column_scramble.h"
#include "engine/files/db_header.h"
#include "engine/files/msg_pt.h"
#include "engine/files/user_pt.h"
#include "engine/storage/message_space.h"
#include "engine/storage/page_table_store.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/support/post_office_fixture.h"

namespace po::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays out a text field as a type byte, a length byte, the text and a closing zero. The length
// counts the zero but not the two leading bytes: "Hello" with type 5 becomes 5, 6, five letters
// and 0, eight bytes in all. One byte holds the length, so the text can have at most 254
// characters.
Bytes TextField(std::uint8_t type, const std::string& text) {
  Bytes field(text.size() + 3, 0);
  field[0] = type;
  field[1] = static_cast<std::uint8_t>(text.size() + 1);
  std::memcpy(field.data() + 2, text.data(), text.size());
  return field;
}

// Appends the parts in the order given with nothing between them, so the result can be compared
// byte for byte with a stored unit.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A record as raw units, for writing records this engine would not write.
struct RawRecord {
  MsgRecordHeader header;
  Bytes leading;   // behind the header
  Bytes body;
  Bytes trailing;
  // Fill header lengths from the parts.
  RawRecord& Fitted() {
    // Offsets count from the start of the record, whose header takes 32 bytes. With 28 leading, 20
    // body and 13 trailing bytes the header part is 60 long, the trailing part starts at 80 and
    // the total is 93. Call this once the parts are complete; changing their size later leaves the
    // lengths behind.
    header.header_part_length = static_cast<std::uint16_t>(32 + leading.size());
    header.trailing_offset = static_cast<std::uint32_t>(32 + leading.size() + body.size());
    header.total_length = header.trailing_offset + static_cast<std::uint32_t>(trailing.size());
    // At least one reference is needed for the record to load at all, as a count of 0 is refused.
    header.reference_count = 1;
    return *this;
  }
};

// Tests reach the stored form from two sides. Records composed through the engine are stored and
// their bytes read from the file on disk, and records put together by hand, including damaged
// ones, are written into allocated space and loaded through the engine. A session on a newly built
// office is shared by both, and the slot and sequence number link what was written to what is
// loaded.
class StoredRecordTest : public PostOfficeTest {
 protected:
  // The office files must exist before a session can open them.
  void SetUp() override {
    Build();
    session_ = OpenedSession();
  }

  PageTableStore Dirvault() { return PageTableStore(*session_->post_office_table()); }

  // Writes the units of `raw` into newly allocated space; its slot. The
  // header's sequence number is the allocation's unless `keep_sequence`.
  std::uint32_t WriteRaw(RawRecord raw, bool keep_sequence = false) {
    PageTableStore dirvault = Dirvault();
    // The space is sized by the bytes really present and not by the header's lengths, which a test
    // may have falsified.
    const std::size_t size = 32 + raw.leading.size() + raw.body.size() + raw.trailing.size();
    const MessageSpace space = AllocateMessageSpace(static_cast<std::int64_t>(size), dirvault);
    EXPECT_GE(space.offset, 0);
    if (!keep_sequence) raw.header.sequence = static_cast<std::uint32_t>(space.sequence);
    // Kept for the caller, who needs it next to the returned slot to load this very record.
    sequence_ = static_cast<std::uint32_t>(space.sequence);
    std::uint8_t header[32];
    raw.header.Encode(header);
    MsgPT& file = *session_->message_file();
    EXPECT_TRUE(file.Seek(space.offset));
    // Header, leading part, body and trailing part are scrambled one by one. They have to be read
    // back with the same starts and lengths, so they cannot be joined into a single write.
    file.WriteScrambled(32, header);
    for (const Bytes* unit : {&raw.leading, &raw.body, &raw.trailing}) {
      if (!unit->empty()) file.WriteScrambled(static_cast<std::uint32_t>(unit->size()), unit->data());
    }
    // Until the flush, part of the record may still be in the buffer and not in the file.
    file.FlushBufferPadded();
    return static_cast<std::uint32_t>(space.slot);
  }

  // The unit of `n` bytes at `offset` of msgvault as stored, unscrambled.
  Bytes StoredUnit(std::uint32_t offset, std::uint32_t n) {
    const std::string all = dir_.ReadFile("msgvault");
    EXPECT_LE(offset + n, all.size());
    Bytes out(n);
    // The offset and length must describe one unit exactly as it was written, because the
    // scrambling runs over the unit as a whole.
    ColumnScramble::Unscramble(reinterpret_cast<const std::uint8_t*>(all.data()) + offset, out.data(), n);
    return out;
  }

  // Reads the count through a new probe that accepts any sequence number; -1 means that the slot
  // has no loadable record.
  std::int16_t StoredCount(std::uint32_t slot) {
    HeadStrm probe(session_.get(), slot, 0);
    return probe.Load() != 0 ? probe.header().reference_count : -1;
  }

  std::unique_ptr<Session> session_;
  std::uint32_t sequence_ = 0;
};

TEST_F(StoredRecordTest, AStoredRecordIsItsUnitsOnA512ByteBoundaryPaddedToAWholeBlock) {
  HeadBuf record(session_.get(), 0, 0);
  const std::uint16_t high = 2;
  const std::uint16_t draft = kMsgDraft;
  const std::uint8_t no_stamp[12] = {};
  ASSERT_TRUE(record.AppendField(field_code::kSubjectText, "Budget"));
  ASSERT_TRUE(record.AppendField(field_code::kPriority, &high));
  // A field without data is stored as its type and a zero length, the pair 14, 0 in the expected
  // bytes.
  ASSERT_TRUE(record.AppendField(field_code::kReceiptWanted, nullptr));
  ASSERT_TRUE(record.AppendField(field_code::kFlags, &draft));
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));
  ASSERT_TRUE(record.AppendField(field_code::kTo, "Ann Jones"));
  ASSERT_TRUE(record.AppendField(field_code::kClientStamp, no_stamp));
  const MsgRecordHeader before = record.header();

  const StoredRecord first = record.Store(2);
  ASSERT_EQ(first.error, err::kOk);
  HeadBuf second(session_.get(), 0, 0);
  ASSERT_TRUE(second.AppendField(field_code::kAuthorText, "Ann Jones"));
  const StoredRecord next = second.Store(1);
  ASSERT_EQ(next.error, err::kOk);

  // The fields ahead of the author form the leading part: 9 + 3 + 2 + 4 = 18 bytes. The author
  // opens the trailing part: 13 + 12 + 14 = 39 bytes. With the 32-byte header the header part is
  // 50 bytes long and the whole record 89.
  const Bytes leading = Join({TextField(5, "Budget"), {22, 1, 2}, {14, 0}, {28, 2, 1, 0}});
  const Bytes trailing = Join({TextField(1, "John Smith"), TextField(3, "Ann Jones"), Bytes{29, 12}, Bytes(12, 0)});
  const auto hpl = static_cast<std::uint32_t>(32 + leading.size());
  Bytes header(32, 0);
  const std::uint32_t total = hpl + static_cast<std::uint32_t>(trailing.size());
  std::memcpy(&header[0], &total, 4);
  // The trailing offset equals the header-part length here, since no stream data lies between the
  // two parts.
  std::memcpy(&header[4], &hpl, 4);
  // The length is a 16-bit field, but 50 fits in its low byte and the high byte stays zero.
  header[8] = static_cast<std::uint8_t>(hpl);
  header[10] = 'M';
  // The count that was passed when storing.
  header[12] = 2;
  std::memcpy(&header[14], &first.sequence, 4);
  std::memcpy(&header[18], &before.date, 4);
  std::memcpy(&header[22], &before.time, 4);

  EXPECT_EQ(first.position % 512, 0);
  // The first record has 89 bytes and still takes up a full block of 512.
  EXPECT_EQ(next.position, first.position + 512) << "the next record starts on the next block";
  const auto at = static_cast<std::uint32_t>(first.position);
  EXPECT_EQ(StoredUnit(at, 32), header);
  EXPECT_EQ(StoredUnit(at + 32, hpl - 32), leading);
  EXPECT_EQ(StoredUnit(at + hpl, static_cast<std::uint32_t>(trailing.size())), trailing);
  EXPECT_EQ(dir_.ReadFile("msgvault").size() % 512, 0u) << "the last flush is padded";

  // Read back through a fresh buffer.
  HeadBuf loaded(session_.get(), first.slot, first.sequence);
  ASSERT_EQ(loaded.LoadedLength(), total);
  EXPECT_EQ(Bytes(loaded.bytes(), loaded.bytes() + total), Join({header, leading, trailing}));
}

TEST_F(StoredRecordTest, DamagedRecordsAreRefusedWithoutReadingOutsideThemselves) {
  const Bytes leading = TextField(5, "Hello");
  const Bytes trailing = TextField(1, "John Smith");
  // A stream entry: type 6, then 18 data bytes, 20 in all. Counted within the data, the length of
  // the stream is at 10 and its offset in the record at 14; both are filled in below.
  Bytes entry{6, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The load goes in steps, and the value names the one that refuses. A refused header leaves no
  // position and a zeroed header, a refused part leaves a loaded length of 0, and a refused
  // trailing part leaves the leading part usable.
  enum Refusal { kNone, kHeader, kPart, kTrailingPart };
  struct Case {
    const char* what;
    void (*damage)(RawRecord&);
    Refusal refusal;
  };
  // The cases start from one sound record: header part 60, body 20, trailing offset 80, total 93.
  // For the 4,096-byte case the total becomes 80 + 4096 - 60 = 4116, so the header part and the
  // trailing part together reach 4,096.
  const Case cases[] = {
      {"the sound record", [](RawRecord&) {}, kNone},
      {"reference count 0", [](RawRecord& r) { r.header.reference_count = 0; }, kHeader},
      {"kind X", [](RawRecord& r) { r.header.kind = 'X'; }, kHeader},
      {"header-part length 31", [](RawRecord& r) { r.header.header_part_length = 31; }, kHeader},
      {"header-part length 4097", [](RawRecord& r) { r.header.header_part_length = 4097; }, kHeader},
      {"total length 0", [](RawRecord& r) { r.header.total_length = 0; }, kHeader},
      {"total below the trailing offset", [](RawRecord& r) { r.header.total_length = r.header.trailing_offset - 1; },
       kHeader},
      {"trailing offset below the header part",
       [](RawRecord& r) { r.header.trailing_offset = r.header.header_part_length - 1; }, kHeader},
      {"a leading field runs past its part", [](RawRecord& r) { r.leading[1] = 40; }, kPart},
      {"a trailing field runs past the record", [](RawRecord& r) { r.trailing[1] = 100; }, kTrailingPart},
      {"the leading part ends inside a field", [](RawRecord& r) { r.header.header_part_length -= 2; }, kPart},
      {"a loaded part of 4,096 bytes",
       [](RawRecord& r) { r.header.total_length = r.header.trailing_offset + 4096 - r.header.header_part_length; },
       kPart},
      {"an entry whose data lies outside the record",
       [](RawRecord& r) {
         // Within the leading part the entry's own type and length bytes come first, hence the 2
         // before each position.
         r.leading[2 + 10] = 50;                        // length 50
         r.leading[2 + 14] = 0x10;                      // at 16, in the header
         r.header.entry_count = 1;
       },
       kPart},
      {"an entry whose data runs past the body",
       [](RawRecord& r) {
         // The body starts at 60, so 30 bytes would end at 90: inside the record's 93 but beyond
         // the trailing offset of 80. Staying within the record is therefore not enough for an
         // entry.
         r.leading[2 + 10] = 30;  // length 30, only 20 bytes of body
         r.leading[2 + 14] = static_cast<std::uint8_t>(r.header.header_part_length);
         r.header.entry_count = 1;
       },
       kPart},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the damages do not add up.
    RawRecord raw;
    raw.leading = Join({entry, leading});
    raw.body = Bytes(20, 0xEE);
    raw.trailing = trailing;
    raw.Fitted();
    // The sound entry names the whole body.
    raw.leading[2 + 10] = 20;
    // This has to follow the fitting, which works out where the body starts: 60, small enough for
    // one byte.
    raw.leading[2 + 14] = static_cast<std::uint8_t>(raw.header.header_part_length);
    raw.header.entry_count = 1;
    // Applied last, so nothing recomputes the lengths that the case has spoiled.
    c.damage(raw);
    const std::uint32_t slot = WriteRaw(raw);
    HeadBuf record(session_.get(), slot, sequence_);
    if (c.refusal == kNone) {
      // Header part plus trailing part, 60 + 13 = 73 bytes. The 20 body bytes are not part of what
      // is loaded.
      EXPECT_EQ(record.LoadedLength(), raw.header.LoadedPartLength());
      EXPECT_NE(record.FindField(field_code::kAuthor), 0u);
      continue;
    }
    if (c.refusal == kTrailingPart) {
      // The leading part stands; the trailing part is not taken in.
      EXPECT_NE(record.LoadedLength(), 0u);
      EXPECT_EQ(record.FindField(field_code::kAuthor), 0u);
      // The length speaks for the whole loaded part as the header gives it, while the extent tells
      // how much has been taken in; here it stops before the trailing part.
      EXPECT_LT(record.loaded_extent(), record.LoadedLength());
      continue;
    }
    EXPECT_EQ(record.LoadedLength(), 0u) << c.what;
    // Type 0 matches any field, so this shows that not a single field can be found.
    EXPECT_EQ(record.FindField(0), 0u) << c.what;
    EXPECT_EQ(record.GetSpecial(field_code::kSubjectText, nullptr, 0, 0), nullptr) << c.what;
    if (c.refusal == kHeader) {
      EXPECT_EQ(record.position(), -1) << c.what;
      EXPECT_EQ(Bytes(record.bytes(), record.bytes() + 32), Bytes(32, 0)) << c.what;
    }
  }
}

TEST_F(StoredRecordTest, AHeaderOfAnotherSequenceNumberIsRefused) {
  RawRecord raw;
  // There is no leading part, so the trailing part follows the header directly.
  raw.trailing = TextField(1, "John Smith");
  raw.Fitted();
  const std::uint32_t slot = WriteRaw(raw);
  // The slot is right and the record is sound; the number that differs by one is enough to refuse
  // it.
  EXPECT_EQ(HeadBuf(session_.get(), slot, sequence_ + 1).LoadedLength(), 0u);
  EXPECT_NE(HeadBuf(session_.get(), slot, sequence_).LoadedLength(), 0u);
  EXPECT_NE(HeadBuf(session_.get(), slot, 0).LoadedLength(), 0u) << "0 expects any";
}

TEST_F(StoredRecordTest, ALoadedPartOf4095BytesLoadsAndOneOf4096DoesNot) {
  // The two sizes lie on either side of the limit for the header part and trailing part together.
  for (std::uint32_t loaded : {4095u, 4096u}) {
    RawRecord raw;
    raw.leading = TextField(5, "Big");
    raw.trailing = TextField(1, "John Smith");
    // Fill the trailing part with item-title fields up to the size.
    while (32 + raw.leading.size() + raw.trailing.size() + 129 <= loaded) {
      raw.trailing = Join({raw.trailing, TextField(7, std::string(126, 't'))});
    }
    // For 4095, the header and the first fields take 51 bytes and 31 titles take 3999, which
    // leaves 45. The last title then has 42 characters, and 42 + 3 fills the record exactly.
    const std::size_t rest = loaded - 32 - raw.leading.size() - raw.trailing.size();
    ASSERT_GE(rest, 2u);
    raw.trailing = Join({raw.trailing, TextField(7, std::string(rest - 3, 'r'))});
    raw.Fitted();
    const std::uint32_t slot = WriteRaw(raw);
    HeadBuf record(session_.get(), slot, sequence_);
    EXPECT_EQ(record.LoadedLength(), loaded == 4095 ? 4095u : 0u) << loaded;
  }
}

TEST_F(StoredRecordTest, AComposedRecordLoadsItsTrailingPartOnlyWhenASearchNeedsIt) {
  HeadBuf record(session_.get(), 0, 0);
  const std::uint16_t low = 1;
  ASSERT_TRUE(record.AppendField(field_code::kSubjectText, "Lazy"));
  ASSERT_TRUE(record.AppendField(field_code::kPriority, &low));
  // This author and the route behind it stay in the leading part; the ordinary author text below
  // is where the trailing part begins.
  ASSERT_TRUE(record.AppendField(field_code::kComposedAuthor, "John Smith"));
  ASSERT_TRUE(record.AppendField(field_code::kRoute, "HEADOFFICE"));
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));
  ASSERT_TRUE(record.AppendField(field_code::kTo, "Ann Jones"));
  const StoredRecord stored = record.Store(1);
  ASSERT_EQ(stored.error, err::kOk);

  HeadBuf loaded(session_.get(), stored.slot, stored.sequence);
  // Asking for the length loads the header and the leading part and no more.
  const std::uint32_t length = loaded.LoadedLength();
  EXPECT_LT(loaded.loaded_extent(), length) << "the trailing part waits";
  std::int16_t priority = 0;
  // The starting value of 0 differs from the stored 1, so a read that delivered nothing would be
  // noticed.
  loaded.GetSpecial(field_code::kPriority, &priority, sizeof priority, 0);
  EXPECT_EQ(priority, 1);
  EXPECT_EQ(loaded.FindField(field_code::kItemTitle), 0u) << "leading-only: no trailing load";
  EXPECT_LT(loaded.loaded_extent(), length);
  // The recipient lies behind the author, so this search has to bring in the trailing part. From
  // here on the extent equals the length.
  EXPECT_NE(loaded.FindField(field_code::kTo), 0u);
  EXPECT_EQ(loaded.loaded_extent(), length);
}

TEST_F(StoredRecordTest, StoringRefusesRecordsItCannotLayOut) {
  // The author marks the start of the trailing part, so without one the record cannot be divided.
  HeadBuf no_author(session_.get(), 0, 0);
  ASSERT_TRUE(no_author.AppendField(field_code::kSubjectText, "Orphan"));
  EXPECT_EQ(no_author.Store(1).error, err::kFailure);

  HeadBuf bare_composed(session_.get(), 0, 0);
  ASSERT_TRUE(bare_composed.AppendField(field_code::kComposedAuthor, "John Smith"));
  ASSERT_TRUE(bare_composed.AppendField(field_code::kAuthorText, "John Smith"));
  EXPECT_EQ(bare_composed.Store(1).error, err::kFailure) << "a type-31 author without its route";

  HeadBuf none(session_.get(), 0, 0);
  ASSERT_TRUE(none.AppendField(field_code::kAuthorText, "John Smith"));
  EXPECT_EQ(none.Store(0).error, err::kFailure) << "a record nobody refers to";
  // The three refusals come before the count of stored messages is touched.
  EXPECT_EQ(session_->post_office_table()->ReadLong(header::kStoredMessages), 0u) << "nothing was stored";
}

TEST_F(StoredRecordTest, ATypeThirtyOneFieldWithoutItsRouteStillLoads) {
  RawRecord raw;
  // Storing would refuse this field without a route, so the record is written by hand. Loading is
  // more lenient than storing: the record is accepted, and just the route is reported as missing.
  raw.leading = TextField(31, "John Smith");
  raw.trailing = TextField(1, "John Smith");
  raw.Fitted();
  HeadBuf record(session_.get(), WriteRaw(raw), sequence_);
  ASSERT_NE(record.LoadedLength(), 0u);
  char text[64] = {};
  EXPECT_NE(record.GetSpecial(field_code::kAuthorText, text, sizeof text, 0), nullptr);
  EXPECT_STREQ(text, "John Smith");
  EXPECT_EQ(record.GetSpecial(field_code::kRoute, nullptr, 0, 32), nullptr);
}

TEST_F(StoredRecordTest, BlindRecipientsAreHiddenFromEveryReaderButTheirOwn) {
  struct Case {
    const char* what;
    // A name, and whether it is that of a post office (true) or of a person (false).
    RecordReader reader;
    bool with_to;
    // Visible blind recipients keep 17 or 18, and 30 marks a hidden one. A blind recipient without
    // a To beside it finds its own entry turned from 17 into 3, or from 18 into 4. Routes stay 15
    // even behind a hidden name: a field changes its type but is not removed, so the number of
    // fields is the same for each reader.
    std::vector<std::uint8_t> types;  // the recipient fields after loading
  };
  // Fields: author, [To Ann Jones], Bcc Cy Brown + route BRANCH, Bcc-copy
  // Dee Fox, Bcc Ed Gray + route OTHER.
  const Case cases[] = {
      {"the author", {"john smith", false}, false, {17, 15, 18, 17, 15}},
      {"a blind recipient alone", {"Cy Brown", false}, false, {3, 15, 30, 30, 15}},
      {"a blind recipient beside a To", {"Cy Brown", false}, true, {3, 17, 15, 30, 30, 15}},
      {"a second-member blind recipient", {"Dee Fox", false}, false, {30, 15, 4, 30, 15}},
      {"somebody else", {"Ann Jones", false}, true, {3, 30, 15, 30, 30, 15}},
      {"the post office a blind recipient passes", {"BRANCH", true}, false, {17, 15, 30, 30, 15}},
      {"another post office", {"ELSEWHERE", true}, false, {30, 15, 30, 30, 15}},
  };
  for (const Case& c : cases) {
    HeadBuf record(session_.get(), 0, 0);
    ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));
    if (c.with_to) {
      ASSERT_TRUE(record.AppendField(field_code::kTo, "Ann Jones"));
    }
    ASSERT_TRUE(record.AppendField(field_code::kBcc, "Cy Brown"));
    ASSERT_TRUE(record.AppendField(field_code::kRoute, "BRANCH"));
    ASSERT_TRUE(record.AppendField(field_code::kBccCopy, "Dee Fox"));
    ASSERT_TRUE(record.AppendField(field_code::kBcc, "Ed Gray"));
    ASSERT_TRUE(record.AppendField(field_code::kRoute, "OTHER"));
    const StoredRecord stored = record.Store(1);
    ASSERT_EQ(stored.error, err::kOk);

    HeadBuf loaded(session_.get(), stored.slot, stored.sequence);
    // Set before the first search, because the hiding is done while the record is loaded.
    loaded.set_reader(c.reader);
    std::vector<std::uint8_t> types;
    std::uint32_t position = 0;
    // Finding the author moves the position past it, so the walk that follows, with 0 matching any
    // type, collects the recipients and routes alone.
    loaded.FindField(field_code::kAuthor, &position);
    for (std::uint32_t at = loaded.FindField(0, &position); at != 0; at = loaded.FindField(0, &position)) {
      types.push_back(loaded.FieldType(at));
    }
    EXPECT_EQ(types, c.types) << c.what;
    // This code stands for both blind types, 17 and 18. It has to fail once they are all hidden or
    // rewritten: for Cy Brown alone the list holds 3 and 30 but neither 17 nor 18.
    EXPECT_EQ(loaded.FindField(field_code::kBlind) != 0,
              std::count(c.types.begin(), c.types.end(), 17) + std::count(c.types.begin(), c.types.end(), 18) > 0)
        << c.what;
  }
}

TEST_F(StoredRecordTest, TheStoredCountChangesUnderItsLockAndFreesTheSpaceAtZero) {
  HeadBuf record(session_.get(), 0, 0);
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));
  const StoredRecord stored = record.Store(2);
  ASSERT_EQ(stored.error, err::kOk);
  PageTableStore dirvault = Dirvault();

  HeadStrm holder(session_.get(), stored.slot, stored.sequence);
  // The count goes from 2 to 3. Taking 4 would give -1, which is refused as a whole and not cut
  // off at 0; taking 3 reaches 0 and frees the record.
  EXPECT_EQ(holder.AdjustRefCount(1), err::kOk);
  EXPECT_EQ(StoredCount(stored.slot), 3);
  EXPECT_EQ(holder.AdjustRefCount(-4), err::kFailure) << "below 0";
  EXPECT_EQ(StoredCount(stored.slot), 3) << "nothing written";
  EXPECT_EQ(holder.AdjustRefCount(-3), err::kOk);
  // The slot no longer leads to a position, and the space it had becomes the one free extent
  // counted below.
  EXPECT_EQ(GetMessagePosition(static_cast<std::int32_t>(stored.slot), dirvault), -1) << "freed";
  EXPECT_EQ(session_->post_office_table()->ReadLong(header::kFreeExtentCount), 1u);
  EXPECT_EQ(holder.AdjustRefCount(-1), err::kMessageUnreadable) << "a freed record has no count left";

  HeadBuf crowded(session_.get(), 0, 0);
  ASSERT_TRUE(crowded.AppendField(field_code::kAuthorText, "John Smith"));
  // The largest value a signed 16-bit count can hold, so adding one more has to fail.
  const StoredRecord full = crowded.Store(32767);
  ASSERT_EQ(full.error, err::kOk);
  EXPECT_EQ(crowded.AdjustRefCount(1), err::kFull) << "the 16-bit count never wraps negative";
  EXPECT_EQ(StoredCount(full.slot), 32767);
}

TEST_F(StoredRecordTest, AStaleChangeNeverHitsAMessageThatReusedTheSlot) {
  HeadBuf first(session_.get(), 0, 0);
  ASSERT_TRUE(first.AppendField(field_code::kAuthorText, "John Smith"));
  const StoredRecord old = first.Store(1);
  ASSERT_EQ(old.error, err::kOk);
  // Bound without an expected sequence number, and loaded while live.
  HeadStrm stale(session_.get(), old.slot, 0);
  // The 32 bytes loaded are the header alone. The stale object now remembers the record as it was
  // before being freed.
  ASSERT_EQ(stale.Load(), 32);

  HeadStrm owner(session_.get(), old.slot, old.sequence);
  ASSERT_EQ(owner.AdjustRefCount(-1), err::kOk);
  HeadBuf second(session_.get(), 0, 0);
  ASSERT_TRUE(second.AppendField(field_code::kAuthorText, "Ann Jones"));
  const StoredRecord reused = second.Store(2);
  ASSERT_EQ(reused.error, err::kOk);
  // The test depends on this reuse: if the new record had landed elsewhere, the stale change would
  // fail for another reason and prove nothing.
  ASSERT_EQ(reused.slot, old.slot);
  ASSERT_EQ(reused.position, old.position);

  const std::string before = dir_.ReadFile("msgvault");
  // Slot and position both match, and the object was bound with 0, which accepts any record. What
  // gives it away is the header loaded earlier, which belongs to the old message.
  EXPECT_EQ(stale.AdjustRefCount(-1), err::kMessageUnreadable);
  // Comparing the whole file also rules out a write that left the count itself intact.
  EXPECT_EQ(dir_.ReadFile("msgvault"), before);
  EXPECT_EQ(StoredCount(reused.slot), 2);
}

}  // namespace
}  // namespace po::test

namespace po::test {
namespace {

TEST_F(StoredRecordTest, ACopyTakesTheLoadedPartAndPositionButNotTheSlot) {
  HeadBuf record(session_.get(), 0, 0);
  ASSERT_TRUE(record.AppendField(field_code::kSubjectText, "Original"));
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));
  const StoredRecord stored = record.Store(1);
  ASSERT_EQ(stored.error, err::kOk);

  HeadBuf source(session_.get(), stored.slot, stored.sequence);
  // The copy has the bytes and the position of its source, but slot 0, so it counts as a new
  // record that is not stored yet.
  HeadBuf copy(source);
  EXPECT_FALSE(copy.IsStored());
  EXPECT_EQ(copy.slot(), 0u);
  EXPECT_EQ(copy.position(), stored.position);
  ASSERT_EQ(copy.LoadedLength(), source.LoadedLength());
  EXPECT_EQ(std::memcmp(copy.bytes(), source.bytes(), copy.LoadedLength()), 0);
  // Adding to the copy and then searching the source shows that the two do not share a buffer.
  ASSERT_TRUE(copy.AppendField(field_code::kTo, "Ann Jones")) << "the copy changes alone";
  EXPECT_EQ(source.FindField(field_code::kTo), 0u);
  EXPECT_EQ(StoredCount(stored.slot), 1) << "no reference taken";

  // The wrong sequence number makes the source unreadable, with a loaded length of 0. Its copy is
  // an empty new record instead: 32 bytes of header and no position.
  HeadBuf unreadable(session_.get(), stored.slot, stored.sequence + 1);
  HeadBuf empty(unreadable);
  EXPECT_EQ(empty.position(), -1);
  EXPECT_EQ(empty.LoadedLength(), 32u);
}

}  // namespace
}  // namespace po::test

namespace po::test {
namespace {

// Stream data written as one unit per entry.
class Bodies : public EntryDataSource {
 public:
  explicit Bodies(std::vector<Bytes> data) : data_(std::move(data)) {}
  // Called with the entry's index and the length it announces. An unknown index or a different
  // length is refused before anything is written, and a short write also counts as a failure.
  bool WriteEntryData(std::uint32_t index, std::uint32_t length, MsgPT& file) override {
    if (index >= data_.size() || data_[index].size() != length) return false;
    return file.WriteScrambled(length, data_[index].data()) == length;
  }

 private:
  std::vector<Bytes> data_;
};

TEST_F(StoredRecordTest, EntriesGetTheirDataLaidOutBetweenTheLeadingAndTrailingParts) {
  Bytes first(700);
  Bytes second(20);
  // Neighbouring bytes differ, so data that was moved or scrambled wrongly is noticed. At 700
  // bytes the stream is also longer than one 512-byte block.
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(200 + i);
  auto make = [&](HeadBuf& record) {
    for (const Bytes* data : {&first, &second}) {
      std::uint8_t entry[18] = {};
      const auto length = static_cast<std::uint32_t>(data->size());
      // Just the length is filled in. The offset stays 0 and is set when the record is stored, as
      // the layout is not known before then.
      std::memcpy(entry + 10, &length, 4);  // entry bytes 12-15
      // The present end of the record, which is where the new field will start: 32 for the first
      // entry and 52 for the second.
      const std::uint32_t at = record.LoadedLength();
      ASSERT_TRUE(record.InsertField(at, 0x40, 18));
      ASSERT_EQ(record.FieldLength(at), 18);
      std::memcpy(record.MutableFieldData(at), entry, sizeof entry);
    }
    MsgRecordHeader header = record.header();
    // Inserting an entry field does not by itself announce it, so the counts are set by hand to
    // match the two entries.
    header.entry_count = 2;
    header.item_count = 2;
    record.set_header(header);
    ASSERT_TRUE(record.AppendField(field_code::kSubjectText, "With streams"));
    ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));
  };

  HeadBuf without(session_.get(), 0, 0);
  make(without);
  // The entries promise data that no source can deliver, so storing is refused and the message
  // count stays 0.
  EXPECT_EQ(without.Store(1).error, err::kFailure) << "no data for the entries";
  EXPECT_EQ(session_->post_office_table()->ReadLong(header::kStoredMessages), 0u);

  HeadBuf record(session_.get(), 0, 0);
  make(record);
  Bodies bodies({first, second});
  const StoredRecord stored = record.Store(1, &bodies);
  ASSERT_EQ(stored.error, err::kOk);
  const MsgRecordHeader header = record.header();
  const std::uint32_t hpl = header.header_part_length;
  // The header, two entries of 20 bytes, and a subject of 12 characters with its 3 extra bytes:
  // 87.
  EXPECT_EQ(hpl, 32u + 40 + 15);
  // The streams of 700 and 20 bytes push the trailing part back to 807.
  EXPECT_EQ(header.trailing_offset, hpl + 720);
  EXPECT_EQ(header.stream_number, 2);
  const auto at = static_cast<std::uint32_t>(stored.position);
  // Each stream is a scrambled unit of its own, in the order of the entries and with no gap
  // between them.
  EXPECT_EQ(StoredUnit(at + hpl, 700), first);
  EXPECT_EQ(StoredUnit(at + hpl + 700, 20), second);

  HeadBuf loaded(session_.get(), stored.slot, stored.sequence);
  ASSERT_EQ(loaded.LoadedLength(), record.LoadedLength());
  // Entries count from 0, so 1 is the second and 2 is already past the end.
  const std::uint8_t* entry = loaded.EntryAt(1);
  ASSERT_NE(entry, nullptr);
  std::uint32_t offset = 0;
  // The offset follows the length in the entry, at byte 16 of the field. For the second stream it
  // is 87 + 700 = 787.
  std::memcpy(&offset, entry + 16, 4);
  EXPECT_EQ(offset, hpl + 700);
  EXPECT_EQ(loaded.EntryAt(2), nullptr);
}

}  // namespace
}  // namespace po::test
