// The record buffer's field operations on records in memory: the bytes a
// new record and its fields take, searching, inserting, deleting, the
// 4,095-byte limit, the address roll-back and the record-level attributes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/date_time.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/support/post_office_fixture.h"

namespace po::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small records in memory and checks the bytes and offsets that the field operations leave.
// A record is a 32-byte header followed by fields, so the first field starts at offset 32; a field
// is a type byte, a length byte and that many data bytes. FillTo brings a record to an exact size
// for the limit tests, while Special and SpecialWord read attributes through GetSpecial. The
// offsets named in the tests are sums of the field sizes in front, so changing one value moves the
// fields behind it.
class HeadBufFieldsTest : public PostOfficeTest {
 protected:
  // The loaded part behind the header.
  static Bytes Fields(HeadBuf& record) {
    return Bytes(record.bytes() + 32, record.bytes() + record.LoadedLength());
  }
  // The length byte counts the terminating zero but not the two lead bytes: "Ann Jones" gives 3,
  // 10, nine letters and 0, 12 bytes in all. The zero comes from the fill of the vector, since
  // only the letters are copied.
  static Bytes Text(std::uint8_t type, const std::string& text) {
    Bytes field(text.size() + 3, 0);
    field[0] = type;
    field[1] = static_cast<std::uint8_t>(text.size() + 1);
    std::memcpy(field.data() + 2, text.data(), text.size());
    return field;
  }
  static std::string Special(HeadBuf& record, std::uint32_t code, std::uint32_t field = 0) {
    char text[128] = {};
    record.GetSpecial(code, text, sizeof text, field);
    return text;
  }
  static std::int16_t SpecialWord(HeadBuf& record, std::uint32_t code, std::uint32_t field = 0) {
    // Starts at a value no test expects, so a call that writes nothing shows up as -99 instead of
    // passing as 0.
    std::int16_t value = -99;
    record.GetSpecial(code, &value, sizeof value, field);
    return value;
  }
  // Appends text fields until the loaded length is `length`.
  static void FillTo(HeadBuf& record, std::uint32_t length) {
    // A field of 99 letters takes 102 bytes: two lead bytes, the letters and a zero. For a length
    // of 4085 on a new record, 39 of them reach 32 + 3978 = 4010 and leave 75.
    while (record.LoadedLength() + 2 + 100 <= length) {
      ASSERT_TRUE(record.AppendField(0x80, std::string(99, 'x').c_str()));
    }
    const std::uint32_t rest = length - record.LoadedLength();
    // Two bytes are too few for a text with its zero, but an empty route is stored as just type
    // and length. A larger rest loses three bytes to type, length and zero, so 75 takes 72
    // letters.
    if (rest == 2) {
      ASSERT_TRUE(record.AppendField(0x8000, ""));
    } else if (rest > 2) {
      ASSERT_TRUE(record.AppendField(0x80, std::string(rest - 3, 'y').c_str()));
    }
    // A rest of one byte cannot be filled and is caught here. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(record.LoadedLength(), length);
  }

  std::unique_ptr<Session> session_ = NewSession();
};

TEST_F(HeadBufFieldsTest, ANewRecordIsAHeaderOfKindMWithTodaysDateAndTime) {
  HeadBuf record(session_.get(), 0, 0);
  ASSERT_EQ(record.LoadedLength(), 32u);
  const std::uint32_t date = Today().Packed();
  const std::uint32_t time = Now().Packed();
  Bytes expected(32, 0);
  expected[8] = 32;   // header-part length
  expected[10] = 'M';
  std::memcpy(&expected[18], &date, 4);
  std::memcpy(&expected[22], &time, 4);
  EXPECT_EQ(Bytes(record.bytes(), record.bytes() + 32), expected);
  EXPECT_FALSE(record.IsStored());
}

TEST_F(HeadBufFieldsTest, EachCodeStoresItsValueInTheStoredForm) {
  const std::uint16_t low = 1;
  const std::uint16_t high = 0x0102;
  const std::uint16_t draft = kMsgDraft;
  const std::uint8_t stamp[12] = {0, 0, 7, 0, 8, 0, 100, 0, 1, 2, 3, 4};
  struct Case {
    const char* what;
    std::uint32_t code;
    const void* value;
    Bytes field;
  };
  // Numbers take the width of their field: 0x0102 as a priority is stored as the single byte 2,
  // while the flags keep two bytes, low byte first. A null value gives a field without data.
  const Case cases[] = {
      {"priority low", field_code::kPriority, &low, {22, 1, 1}},
      {"priority: the low byte", field_code::kPriority, &high, {22, 1, 2}},
      {"receipt wanted", field_code::kReceiptWanted, nullptr, {14, 0}},
      {"draft flag", field_code::kFlags, &draft, {28, 2, 1, 0}},
      {"client stamp", field_code::kClientStamp, stamp, {29, 12, 0, 0, 7, 0, 8, 0, 100, 0, 1, 2, 3, 4}},
      {"subject", field_code::kSubjectText, "Hi", {5, 3, 'H', 'i', 0}},
      {"empty subject keeps its zero", field_code::kSubjectText, "", {5, 1, 0}},
      {"empty route has no data", field_code::kRoute, "", {15, 0}},
      {"empty author has no data", field_code::kAuthorText, "", {1, 0}},
      {"a recipient", field_code::kTo, "Ann Jones", Text(3, "Ann Jones")},
  };
  for (const Case& c : cases) {
    HeadBuf record(session_.get(), 0, 0);
    ASSERT_TRUE(record.AppendField(c.code, c.value)) << c.what;
    EXPECT_EQ(Fields(record), c.field) << c.what;
  }
  HeadBuf record(session_.get(), 0, 0);
  // 126 letters and the zero make 127 data bytes, the largest amount accepted; one more letter is
  // refused.
  EXPECT_TRUE(record.AppendField(field_code::kSubjectText, std::string(126, 's').c_str()));
  EXPECT_FALSE(record.AppendField(field_code::kSubjectText, std::string(127, 's').c_str()))
      << "data beyond 127 bytes";
}

TEST_F(HeadBufFieldsTest, FindInsertAndDeleteWalkTheFieldsInOrder) {
  HeadBuf record(session_.get(), 0, 0);
  const std::uint16_t normal = 0;
  // The offsets on the right are where the fields start: "Plans" takes 2 + 5 + 1 = 8 bytes, so the
  // priority starts at 40, and its single data byte puts the author at 43.
  ASSERT_TRUE(record.AppendField(field_code::kSubjectText, "Plans"));  // 32
  ASSERT_TRUE(record.AppendField(field_code::kPriority, &normal));     // 40
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "Jo Doe"));  // 43
  ASSERT_TRUE(record.AppendField(field_code::kTo, "Ann"));             // 52
  ASSERT_TRUE(record.AppendField(field_code::kRoute, "EAST"));         // 58
  ASSERT_TRUE(record.AppendField(field_code::kRoute, "WEST"));         // 65
  ASSERT_TRUE(record.AppendField(field_code::kAlias, "Boss"));         // 72
  ASSERT_TRUE(record.AppendField(field_code::kCc, "Cy"));              // 79
  ASSERT_EQ(record.LoadedLength(), 84u);

  struct Find {
    std::uint32_t code;
    std::uint32_t from;
    std::uint32_t found;
  };
  // A start of 0 stands for a search from the first field, made with a null position. The field at
  // the start offset itself counts: a route search from 65 finds 65, one from 72 finds none and
  // gives 0.
  const Find finds[] = {
      {0, 0, 32},        {field_code::kFirstClass, 0, 52}, {field_code::kSecondClass, 0, 79},
      {0x8000, 0, 58},   {0x8000, 65, 65},                 {0x8000, 72, 0},
      {0x10000002, 0, 43}, {0x0800001F, 0, 0},             {0x00300000, 0, 72},
  };
  for (const Find& f : finds) {
    std::uint32_t position = f.from;
    EXPECT_EQ(record.FindField(f.code, f.from != 0 ? &position : nullptr), f.found) << std::hex << f.code;
  }
  std::uint32_t position = 0;
  EXPECT_EQ(record.FindField(field_code::kRoute, &position), 58u);
  EXPECT_EQ(position, 65u) << "advanced past the field found";

  // Insert in front of the author, delete a route, delete every route.
  ASSERT_TRUE(record.InsertValue(43, field_code::kReceiptWanted, nullptr));
  EXPECT_EQ(record.FindField(field_code::kAuthor), 45u);
  EXPECT_EQ(record.FindField(field_code::kReceiptWanted), 43u);
  // Given a length rather than a value, the insertion makes a field of two zero data bytes;
  // deleting it takes its four bytes out again.
  ASSERT_TRUE(record.InsertField(32, field_code::kFlags, 2));
  EXPECT_EQ(Bytes(record.bytes() + 32, record.bytes() + 36), (Bytes{28, 2, 0, 0}));
  ASSERT_TRUE(record.DeleteField(32));
  EXPECT_FALSE(record.DeleteField(33)) << "not a field start";
  EXPECT_FALSE(record.DeleteField(record.LoadedLength()));
  record.DeleteAll(field_code::kRoute);
  EXPECT_EQ(record.FindField(field_code::kRoute), 0u);
  EXPECT_EQ(record.LoadedLength(), 84u + 2 - 7 - 7);
  // The address is at 54, two bytes on from 52, because the receipt field is still in front of it.
  EXPECT_EQ(Special(record, field_code::kAlias, 54), "Boss") << "the alias now follows the recipient";
}

TEST_F(HeadBufFieldsTest, TheLoadedPartStaysBelow4096Bytes) {
  for (std::uint32_t limit : {4093u, 4095u}) {
    HeadBuf record(session_.get(), 0, 0);
    FillTo(record, limit - 2);
    EXPECT_TRUE(record.AppendField(field_code::kRoute, "")) << "reaches " << limit;
    EXPECT_EQ(record.LoadedLength(), limit);
  }
  HeadBuf record(session_.get(), 0, 0);
  FillTo(record, 4094);
  const Bytes before = Fields(record);
  EXPECT_FALSE(record.AppendField(field_code::kRoute, "")) << "would reach 4,096";
  // These would add two bytes as well, so insertion keeps the same limit as appending, and a
  // refused call leaves the fields untouched.
  EXPECT_FALSE(record.InsertField(32, field_code::kRoute, 0));
  EXPECT_FALSE(record.InsertValue(32, field_code::kReceiptWanted, nullptr));
  EXPECT_EQ(Fields(record), before);
}

TEST_F(HeadBufFieldsTest, ARouteThatDoesNotFitTakesItsHalfWrittenAddressBack) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, const char*>> appended;  // before filling
    std::uint32_t address_code;                                    // the address after filling
    bool first_route_fits;
    bool address_goes;
  };
  // An address just appended is taken back when the route behind it is refused; for the codes
  // 0x200 and 0x100 it stays. The last case has an earlier To in the record, which must not be
  // mistaken for the address to remove.
  const Case cases[] = {
      {"a To whose route does not fit", {}, field_code::kTo, false, true},
      {"a Bcc with one hop in", {}, field_code::kBcc, true, true},
      {"a board field leaves no mark", {}, 0x200, false, false},
      {"never back to an earlier address", {{field_code::kTo, "Ann"}}, 0x100, false, false},
  };
  for (const Case& c : cases) {
    HeadBuf record(session_.get(), 0, 0);
    for (const auto& [code, text] : c.appended) ASSERT_TRUE(record.AppendField(code, text));
    // From 4085, "Cy" goes to 4090, and the 21 bytes of the long route would reach 4111. From
    // 4080, "Cy" and "EAST" go to 4085 and 4092, so the first hop fits and the second does not;
    // both then go, back to 4080.
    FillTo(record, c.first_route_fits ? 4080 : 4085);
    const std::uint32_t before_address = record.LoadedLength();
    ASSERT_TRUE(record.AppendField(c.address_code, "Cy")) << c.what;
    if (c.first_route_fits) {
      ASSERT_TRUE(record.AppendField(field_code::kRoute, "EAST")) << c.what;
    }
    const std::uint32_t before_route = record.LoadedLength();
    EXPECT_FALSE(record.AppendField(field_code::kRoute, "A LONG POST OFFICE")) << c.what;
    EXPECT_EQ(record.LoadedLength(), c.address_goes ? before_address : before_route) << c.what;
  }
  // An alias that does not fit takes the address back too.
  HeadBuf record(session_.get(), 0, 0);
  FillTo(record, 4085);
  const std::uint32_t before = record.LoadedLength();
  ASSERT_TRUE(record.AppendField(field_code::kCc, "Cy"));
  EXPECT_FALSE(record.AppendField(field_code::kAlias, "A LONG ALIAS NAME"));
  EXPECT_EQ(record.LoadedLength(), before);
}

TEST_F(HeadBufFieldsTest, RecordLevelAttributes) {
  HeadBuf record(session_.get(), 0, 0);
  const std::uint16_t high = 0xFF;  // stored as the byte 0xFF: a signed -1
  const std::uint16_t draft = kMsgDraft;
  ASSERT_TRUE(record.AppendField(field_code::kSubjectText, "Plans"));
  ASSERT_TRUE(record.AppendField(field_code::kPriority, &high));
  ASSERT_TRUE(record.AppendField(field_code::kFlags, &draft));
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "Jo Doe"));
  const std::uint32_t author = 32 + 8 + 3 + 4;
  ASSERT_TRUE(record.AppendField(field_code::kRoute, "EAST"));
  ASSERT_TRUE(record.AppendField(field_code::kAlias, "Joe"));

  EXPECT_EQ(Special(record, field_code::kAuthorText), "Jo Doe");
  EXPECT_EQ(Special(record, field_code::kSubjectText), "Plans");
  EXPECT_EQ(SpecialWord(record, 0x20000006), 6) << "subject length";
  EXPECT_EQ(SpecialWord(record, 0x20000005), 7) << "author length";
  EXPECT_EQ(Special(record, 0x10000003, author), "Jo Doe");
  EXPECT_EQ(Special(record, field_code::kRoute, author), "EAST");
  EXPECT_EQ(SpecialWord(record, 0x20000003, author), 5);
  EXPECT_EQ(Special(record, field_code::kAlias, author), "Joe");
  EXPECT_EQ(SpecialWord(record, 0x20000004, author), 4);
  EXPECT_EQ(SpecialWord(record, field_code::kPriority), -1);
  EXPECT_EQ(SpecialWord(record, field_code::kFlags), 1);
  // No such field is in the record, and the answer is a written 0, not the untouched -99.
  EXPECT_EQ(SpecialWord(record, field_code::kReceiptWanted), 0);
  EXPECT_EQ(SpecialWord(record, field_code::kIsReceipt), 0);
  std::uint32_t code = 0;
  EXPECT_NE(record.GetSpecial(0x40000006, &code, sizeof code, author), nullptr);
  EXPECT_EQ(code, 0x2u);
  std::uint8_t stamp[12];
  // Filled with another value first, so the zeros prove that the call writes them.
  std::memset(stamp, 0xAA, sizeof stamp);
  EXPECT_NE(record.GetSpecial(field_code::kClientStamp, stamp, sizeof stamp, 0), nullptr);
  EXPECT_EQ(Bytes(stamp, stamp + 12), Bytes(12, 0)) << "no stamp: 12 zero bytes";

  // Missing texts give none and leave an empty text; a field offset that
  // is not a field gives none.
  EXPECT_EQ(Special(record, field_code::kUndeliverable), "");
  EXPECT_EQ(record.GetSpecial(field_code::kUndeliverable, nullptr, 0, 0), nullptr);
  EXPECT_EQ(record.GetSpecial(0x10000003, nullptr, 0, author + 1), nullptr);
  EXPECT_EQ(record.GetSpecial(field_code::kRoute, nullptr, 0, 32), nullptr) << "no route behind the subject";

  // The composed author takes precedence over the type-1 field.
  ASSERT_TRUE(record.InsertValue(32, field_code::kComposedAuthor, "Jo Doe at HQ"));
  EXPECT_EQ(Special(record, field_code::kAuthorText), "Jo Doe at HQ");
}

}  // namespace
}  // namespace po::test
