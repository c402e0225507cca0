// Record-field lists over a record in memory: counting and searching with
// a selector, the current field's attributes, and the route hops behind
// an address.

#include <gtest/gtest.h>

#include <string>

#include "engine/base/string.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "messages/record/head_iter.h"
#include "tests/support/post_office_fixture.h"

namespace po::test {
namespace {

// Checks lists that walk the fields of one shared record by a selector code, and the hops behind
// one address. A list numbers the fields its selector picks from 1 in record order; Next, Previous
// and SetCurrent move that number, and attributes are read from the field it stands on. Route
// takes its hops from the current field of its parent list, so the tests move the parent first.
// Edits made through a list change the record that the others share.
constexpr AttributeCode kFieldType = 0x40000006;
constexpr AttributeCode kFieldLength = 0x20000002;
constexpr AttributeCode kFieldText = 0x10000003;

// A list of the record's item titles, counted by the header.
class ItemTitles : public HeadIter {
 public:
  ItemTitles(EngineObject* parent, std::shared_ptr<HeadBuf> record) : HeadIter(parent, std::move(record), 0x80) {
    kind_ = kind::kItems;
    // The base constructor has already run when kind_ is set, so counting has to follow the
    // assignment for the header's number to be used.
    CountAndStart();
  }
};

// An address list as the route's parent.
class Addresses : public HeadIter {
 public:
  // 0x73C18 joins the bits of 0x418, 0x3800 and 0x70000, so the routes and aliases between two
  // addresses are not entries of the list.
  Addresses(EngineObject* parent, std::shared_ptr<HeadBuf> record) : HeadIter(parent, std::move(record), 0x73C18) {
    kind_ = kind::kAddressList;
  }
};

class HeadIterTest : public PostOfficeTest {
 protected:
  HeadIterTest() {
    session_->set_login_state(1);
    owner_ = std::make_unique<HeadIter>(session_.get());
    record_ = owner_->GetRecord();
    const std::uint16_t draft = kMsgDraft;
    // Under selector 0 the field ids follow this order: 3 is the flags, 4 the author, 5 Ann Jones,
    // 6 to 8 the hops, 9 the alias, 10 Cy Brown and 11 Dee Fox.
    Append(field_code::kSubjectText, "Travel");
    Append(field_code::kItemTitleText, "Plan");
    record_->AppendField(field_code::kFlags, &draft);
    Append(field_code::kAuthorText, "John Smith");
    Append(field_code::kTo, "Ann Jones");
    Append(field_code::kRoute, "EAST");
    Append(field_code::kRoute, "WEST");
    Append(field_code::kRoute, "NORTH");
    Append(field_code::kAlias, "Annie");
    Append(field_code::kCc, "Cy Brown");
    Append(field_code::kTo, "Dee Fox");
  }
  void Append(std::uint32_t code, const char* text) { ASSERT_TRUE(record_->AppendField(code, text)); }
  static std::string Text(EngineObject& list, AttributeCode code = kFieldText) {
    char text[128] = {};
    return list.GetAttribute(code, text, sizeof text) != nullptr ? text : "";
  }

  std::unique_ptr<Session> session_ = NewSession();
  std::unique_ptr<HeadIter> owner_;
  std::shared_ptr<HeadBuf> record_;
};

TEST_F(HeadIterTest, ASelectorListsItsFieldsInRecordOrder) {
  HeadIter recipients(owner_.get(), record_, 0x418);
  EXPECT_EQ(recipients.Count(), 2u);
  EXPECT_EQ(recipients.Current(), 1u);
  EXPECT_EQ(Text(recipients), "Ann Jones");
  recipients.Next();
  EXPECT_EQ(Text(recipients), "Dee Fox");
  EXPECT_EQ(recipients.Next(), 0u);
  // The failed Next left the list on its second entry, so one step back gives the first.
  recipients.Previous();
  EXPECT_EQ(Text(recipients), "Ann Jones") << "backward searches again";
  recipients.SetCurrent(1);
  EXPECT_EQ(Text(recipients), "Ann Jones") << "the same id searches again";

  HeadIter none(owner_.get(), record_, 0x10000);
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(none.FirstId(), 0u);
  none.First();
  EXPECT_EQ(none.CurrentField(), 0u);
  EXPECT_EQ(none.GetAttribute(kFieldText, nullptr, 0), nullptr);

  recipients.SetSelector(0x73C18);
  EXPECT_EQ(recipients.Count(), 3u);
  // The four are record_, owner_, recipients and none.
  EXPECT_EQ(record_.use_count(), 4) << "each list holds a share of the record";
}

TEST_F(HeadIterTest, TheCurrentFieldAnswersForItselfAndItsAddressGroup) {
  HeadIter fields(owner_.get(), record_, 0);
  std::uint32_t type = 0;
  fields.SetCurrent(3);  // the flags field, type 28
  ASSERT_NE(fields.GetAttribute(kFieldType, &type, sizeof type), nullptr);
  EXPECT_EQ(type, 1u << 28) << "1 << type even for explicit types";
  fields.SetCurrent(5);  // To Ann Jones
  ASSERT_NE(fields.GetAttribute(kFieldType, &type, sizeof type), nullptr);
  EXPECT_EQ(type, 0x8u);
  std::uint16_t length = 0;
  fields.GetAttribute(kFieldLength, &length, sizeof length);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(Text(fields, field_code::kRoute), "EAST") << "the route behind the current address";
  EXPECT_EQ(Text(fields, field_code::kAlias), "Annie");
  EXPECT_EQ(Text(fields, field_code::kSubjectText), "Travel");
  std::uint32_t id = 0;
  fields.GetAttribute(kRecordIdAttribute, &id, sizeof id);
  EXPECT_EQ(id, 5u);

  const std::uint32_t cc = field_code::kCc;
  // The type is given as a code and stored as its number, here 11, in the field where it stands.
  // The text cannot be set this way.
  ASSERT_EQ(fields.SetAttribute(kFieldType, &cc), 0);
  EXPECT_EQ(record_->FieldType(fields.CurrentField()), 11);
  EXPECT_EQ(fields.SetAttribute(kFieldText, "x"), -1);

  ASSERT_EQ(fields.Delete(), 0);
  EXPECT_EQ(fields.Current(), 1u);
  // Only the address field goes: eleven become ten, with its hops and alias still in the record,
  // and the list returns to its first entry.
  EXPECT_EQ(fields.Count(), 10u);
  const String added("Eve");
  EXPECT_EQ(fields.Add(nullptr, field_code::kCc, &added), 0);
  EXPECT_EQ(fields.Count(), 11u);
}

TEST_F(HeadIterTest, AnItemListIsCountedByTheHeader) {
  MsgRecordHeader header = record_->header();
  header.item_count = 3;
  record_->set_header(header);
  ItemTitles items(owner_.get(), record_);
  EXPECT_EQ(items.Count(), 3u) << "one title field, three items";
  EXPECT_EQ(Text(items), "Plan");
}

TEST_F(HeadIterTest, ARouteListsTheHopsBehindItsAddress) {
  Addresses addresses(owner_.get(), record_);
  ASSERT_EQ(Text(addresses), "Ann Jones");
  Route hops(&addresses, field_code::kRoute);
  EXPECT_EQ(hops.Count(), 3u);
  std::string seen;
  for (std::uint32_t id = hops.First(); id != 0; id = hops.Next()) seen += Text(hops) + " ";
  EXPECT_EQ(seen, "EAST WEST NORTH ");
  EXPECT_EQ(hops.Delete(), -1);

  addresses.Next();  // Cy Brown: no hops
  Route none(&addresses, field_code::kRoute);
  EXPECT_EQ(none.Count(), 0u);

  // A new address takes the hops of another.
  Append(field_code::kTo, "Gus Hill");
  // Gus Hill is the last field, so hops appended now fall behind that address, while both Route
  // lists are made on Ann Jones.
  addresses.First();
  Route from(&addresses, field_code::kRoute);
  Route into(&addresses, field_code::kRoute);
  EXPECT_EQ(into.Add(&from, field_code::kRoute, nullptr), 0);
  std::uint32_t last = 0, position = 0;
  // The call moves position past the field it finds, so the loop ends with last on the final
  // field, the third copied hop.
  for (std::uint32_t at = record_->FindField(0, &position); at != 0; at = record_->FindField(0, &position)) last = at;
  EXPECT_EQ(record_->FieldText(last), "NORTH") << "appended behind Gus Hill";
  EXPECT_EQ(record_->GetSpecial(field_code::kRoute, nullptr, 0, 0), nullptr);
  char hop[16] = {};
  // Steps back over WEST (7 bytes), EAST (7) and Gus Hill (11) to the start of the address.
  record_->GetSpecial(field_code::kRoute, hop, sizeof hop, last - 7 - 7 - 11);
  EXPECT_STREQ(hop, "EAST");
}

TEST(FindFieldAfterTest, FindsTheNextFieldOfAGroupBehindAField) {
  HeadBuf record(nullptr, 0, 0);
  ASSERT_TRUE(record.AppendField(field_code::kAuthorText, "John Smith"));  // 32
  ASSERT_TRUE(record.AppendField(field_code::kRoute, "EAST"));             // 45
  ASSERT_TRUE(record.AppendField(field_code::kCc, "Cy"));                  // 52
  // The fields start at 32, 45 and 52 and end at 57. The search passes over the route and gives
  // the Cc; the end is exclusive, so with 52 as the end nothing is found.
  EXPECT_EQ(FindFieldAfter(record, 32, record.LoadedLength(), 0x3800), 52u);
  EXPECT_EQ(FindFieldAfter(record, 32, 52, 0x3800), 0u) << "not before the end given";
  EXPECT_EQ(FindFieldAfter(record, 33, record.LoadedLength(), 0x3800), 0u) << "not a field";
}

}  // namespace
}  // namespace po::test
