#pragma once
// A message being composed by Smith on the built post office of
// MessageOfficeTest, with an alias "Annie" of Jones and a public list
// "Team" of Jones and Brown, and its recipient address list opened
// through the factory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/flat/flat_api.h"
#include "messages/lists/adr.h"
#include "messages/lists/par_list.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "tests/messages/message_office.h"
#include "tests/support/list_builder.h"
#include "tests/support/po_admin_builder.h"
#include "tests/support/record_message.h"

namespace po::test {

inline constexpr AttributeCode kName = MakeAttribute(kAttrText, 3);
inline constexpr char kAlias[] = "Annie";
inline constexpr char kTeam[] = "Team";

struct ObjectCloser {
  void operator()(EngineObject* object) const { CloseObject(object); }
};
using Object = std::unique_ptr<EngineObject, ObjectCloser>;

class AddressListTest : public MessageOfficeTest {
 protected:
  void SetUp() override {
    BuildOffice();
    {
      PostOfficeAdmin admin(*builder_);
      admin.AddAlias(kAlias, kJones);
      admin.Finish();
    }
    ListBuilder lists(dir_.path(), "HEADOFFICE", "Secret");
    ASSERT_EQ(lists.AddPublicList(kTeam, {kJones, kBrown}), err::kOk);
    StartMessage();
  }

  // Logs Smith in afresh (a session that reads the lists as they are now)
  // and starts a new message with its recipient address list.
  void StartMessage() {
    recipients_.reset();
    message_.reset();
    session_ = LogIn(kSmith);
    message_ = std::make_unique<RecordMessage>(session_.get());
    ASSERT_TRUE(record().AppendField(field_code::kAuthorText, "John Smith"));
    recipients_.reset(OpenObject(session_.get(), message_.get(), object_type::kRecipients));
    ASSERT_NE(recipients_, nullptr);
  }

  HeadBuf& record() { return *message_->record(); }
  Adr& list() { return *dynamic_cast<Adr*>(recipients_.get()); }
  ParList& parlist() { return *record().RecipientList(); }

  Object Cursor(ObjectType type, const char* name) {
    Object cursor(OpenObject(session_.get(), nullptr, type));
    EXPECT_NE(FindEntry(cursor.get(), kName, name, find_mode::kExact), 0u) << name;
    return cursor;
  }
  std::int16_t AddFrom(ObjectType type, const char* name, std::uint32_t kind) {
    Object cursor = Cursor(type, name);
    return AddFromObject(recipients_.get(), cursor.get(), kind, nullptr);
  }
  std::string Display() {
    char text[256] = {};
    if (recipients_->GetAttribute(Adr::kDisplayName, text, sizeof text) == nullptr) return "(none)";
    return text;
  }
  std::vector<std::string> Displays() {
    std::vector<std::string> shown;
    for (std::uint32_t id = recipients_->First(); id != 0; id = recipients_->Next()) shown.push_back(Display());
    return shown;
  }
  bool IsRecipient(std::int32_t user_number) {
    std::uint32_t number = static_cast<std::uint32_t>(user_number);
    return parlist().Find(ParList::kUserNumber, &number, find_mode::kExact) != 0;
  }

  // Fills the record with item titles, then frees one title at a time and
  // runs `add` after each until it is no longer refused for room (at most
  // 20 tries); `on_refusal` runs after every -2. The last result.
  template <typename Add, typename Check>
  std::int16_t AddAsRoomIsFreed(Add add, Check on_refusal) {
    const std::string wide(100, 'w');
    while (record().AppendField(field_code::kItemTitle, wide.c_str())) {
    }
    while (record().AppendField(field_code::kItemTitle, "n")) {
    }
    std::int16_t result = err::kFull;
    for (int freed = 0; result == err::kFull && freed < 20; ++freed) {
      std::uint32_t position = 32, last = 0;
      for (std::uint32_t f = record().FindField(field_code::kItemTitle, &position); f != 0;
           f = record().FindField(field_code::kItemTitle, &position)) {
        last = f;
      }
      if (last == 0 || !record().DeleteField(last)) return err::kFailure;
      result = add();
      if (result == err::kFull) on_refusal();
    }
    return result;
  }

  LoggedIn session_;
  std::unique_ptr<RecordMessage> message_;
  Object recipients_;
};

}  // namespace po::test
