// The message cursor's attributes: those of the link, of the record header,
// and the record-level ones of the stored message's fields.

#include <cstring>
#include <string>

#include "engine/base/attribute_buffer.h"
#include "engine/lists/titled_file.h"
#include "messages/items/item.h"
#include "messages/lists/msg.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

// What the first-recipient text shows before the name, per recipient class.
constexpr const char* kFirstClassPrefix = "To: ";
constexpr const char* kSecondClassPrefix = "Cc: ";

std::uint16_t WordOf(const void* value) {
  std::uint16_t word;
  std::memcpy(&word, value, sizeof word);
  return word;
}

std::uint32_t LongOf(const void* value) {
  std::uint32_t number;
  std::memcpy(&number, value, sizeof number);
  return number;
}

// The letter of each item type in the item summary.
constexpr char kSummaryLetters[] = "tgfxm";

bool IsRouteOrAlias(std::uint8_t type) { return type == field_type::kRoute || type == field_type::kAlias; }

// Deletes the field at `offset` with the route and alias fields behind it.
void DeleteWithGroup(HeadBuf& record, std::uint32_t offset) {
  // Deleting brings the following field to the same offset, so the loop tests `offset` again
  // without advancing. It ends at the first field that is neither route nor alias; a failed delete
  // ends it too, or the same field would be tried forever.
  if (!record.DeleteField(offset)) return;
  while (record.IsField(offset) && IsRouteOrAlias(record.FieldType(offset))) {
    if (!record.DeleteField(offset)) return;
  }
}

}  // namespace

// Builds one column per item type: type n puts its letter in column n - 1 and absent types stay
// blank, so items of types 1 and 3 give "t f  ". Several items of one type show one letter.
void* Msg::ItemSummary(void* buffer, std::size_t size) {
  std::string summary(5, ' ');
  Item items(this, kItemSelector);
  for (std::uint32_t id = items.First(); id != 0; id = items.Next()) {
    std::uint16_t type = 0;
    if (items.GetAttribute(kAttrItemType, &type, sizeof type) == nullptr) continue;
    if (type >= 1 && type <= 5) {
      summary[type - 1] = kSummaryLetters[type - 1];
    } else if (summary.size() == 5) {
      // Reached only while the text still has its five columns, so several items of a type outside
      // 1 to 5 add a single '?' and the text ends at six characters.
      summary.push_back('?');
    }
  }
  return AnswerText(buffer, size, summary, 7);
}

// A To recipient wins over a Cc one wherever the two stand in the record: Cc is searched only when
// no To field exists. With neither, the answer is null, not an empty text.
void* Msg::FirstRecipient(void* buffer, std::size_t size) {
  std::uint32_t field = record_->FindField(field_code::kFirstClass);
  const char* prefix = kFirstClassPrefix;
  if (field == 0) {
    field = record_->FindField(field_code::kSecondClass);
    prefix = kSecondClassPrefix;
  }
  if (field == 0) return nullptr;
  return AnswerText(buffer, size, prefix + record_->FieldText(field));
}

void* Msg::RecordAttribute(AttributeCode code, void* buffer, std::size_t size) {
  // The composed author is preferred; a code that GetSpecial does not answer from the author's
  // offset, or a record with neither field, goes to the base class.
  std::uint32_t author = record_->FindField(field_code::kComposedAuthor);
  if (author == 0) author = record_->FindField(field_code::kAuthor);
  if (author != 0) {
    if (void* answer = record_->GetSpecial(code, buffer, size, author)) return answer;
  }
  return EngineObject::GetAttribute(code, buffer, size);
}

void* Msg::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  // A new message has no link: it answers from the record it composes.
  if (!titled_ && record_ && !record_->IsStored()) {
    // The answer is the address of the record object, not its contents, and has the type
    // HeadStrm*, as MsgRefQ::Add reads it back. Ownership stays with the cursor, so the pointer is
    // good only while something holds the record.
    if (code == msg_attr::kRecord) {
      HeadStrm* held = record_.get();
      return AnswerBytes(buffer, size, &held, sizeof held);
    }
    if (code == msg_attr::kLogCopy) return AnswerWord(buffer, size, static_cast<std::uint16_t>(log_copy_));
    return RecordAttribute(code, buffer, size);
  }
  const std::optional<MessageLink> link = CurrentLink();
  if (!link) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  // These come from the link alone and so are answered even when the stored record cannot be read.
  switch (code) {
    case msg_attr::kParentKind: return AnswerLong(buffer, size, parent_kind_);
    case msg_attr::kSlotNumber: return AnswerLong(buffer, size, link->slot);
    case msg_attr::kSequenceNumber: return AnswerLong(buffer, size, link->sequence);
    case msg_attr::kReadMark: return AnswerWord(buffer, size, link->flags);
    case msg_attr::kLogCopy: return AnswerWord(buffer, size, static_cast<std::uint16_t>(log_copy_));
    case kRecordIdAttribute: return EngineObject::GetAttribute(code, buffer, size);
    default: break;
  }
  return StoredRecordAttribute(code, buffer, size);
}

void* Msg::StoredRecordAttribute(AttributeCode code, void* buffer, std::size_t size) {
  // A link without a slot names no record: its date and time are 0 as
  // those of a record that cannot be read.
  const bool readable = record_bound_ && record_->Load() != 0;
  switch (code) {
    case msg_attr::kDate: return AnswerLong(buffer, size, readable ? record_->header().date : 0);
    case msg_attr::kTime: return AnswerLong(buffer, size, readable ? record_->header().time : 0);
    default: break;
  }
  if (!record_bound_) return nullptr;
  // Handed out before the Load test below, so a caller gets the record object even when its
  // contents cannot be read.
  if (code == msg_attr::kRecord) {
    HeadStrm* held = record_.get();
    return AnswerBytes(buffer, size, &held, sizeof held);
  }
  if (record_->Load() == 0) return nullptr;
  switch (code) {
    case msg_attr::kItemCount: return AnswerWord(buffer, size, record_->header().item_count);
    case msg_attr::kEntryCount: return AnswerWord(buffer, size, record_->header().entry_count);
    case msg_attr::kRecordLength: return AnswerLong(buffer, size, record_->header().total_length);
    case msg_attr::kItemSummary: return ItemSummary(buffer, size);
    case msg_attr::kFirstRecipient: return FirstRecipient(buffer, size);
    default: return RecordAttribute(code, buffer, size);
  }
}

// Leaves one field of `code`, ahead of the author when there is one. The author is looked up only
// after DeleteAll, because removing fields in front of it shifts its offset.
std::int16_t Msg::SetLeadingField(std::uint32_t code, const void* value) {
  record_->DeleteAll(code);
  const std::uint32_t author = record_->FindField(field_code::kAuthor);
  const bool placed = author != 0 ? record_->InsertValue(author, code, value) : record_->AppendField(code, value);
  return placed ? err::kOk : err::kFull;
}

// Both author fields go together with their routes and aliases, so the new name does not inherit
// another author's route; TakeAuthorOf adds the source's hops afterwards. The composed group goes
// first, since deleting it can shift the other author's offset.
std::int16_t Msg::SetAuthor(const char* text) {
  if (const std::uint32_t composed = record_->FindField(field_code::kComposedAuthor)) {
    DeleteWithGroup(*record_, composed);
  }
  const std::uint32_t author = record_->FindField(field_code::kAuthor);
  if (author != 0) DeleteWithGroup(*record_, author);
  // A nonzero `author` still serves after the deletion: it marks the place where the old author
  // stood, and the new one goes in there.
  const bool placed = author != 0 ? record_->InsertValue(author, field_code::kAuthorText, text)
                                  : record_->AppendField(field_code::kAuthorText, text);
  return placed ? err::kOk : err::kFull;
}

// Adds a hop behind the existing ones: an author with hops A and B given C ends up with A, B, C.
// Without an author field there is nothing to attach the hop to, and the answer is kFailure.
std::int16_t Msg::SetRoute(const char* text) {
  if (const std::uint32_t composed = record_->FindField(field_code::kComposedAuthor)) {
    DeleteWithGroup(*record_, composed);
  }
  const std::uint32_t author = record_->FindField(field_code::kAuthor);
  if (author == 0) return err::kFailure;
  std::uint32_t behind = record_->NextField(author);
  while (record_->IsField(behind) && record_->FieldType(behind) == field_type::kRoute) {
    behind = record_->NextField(behind);
  }
  return record_->InsertValue(behind, field_code::kRoute, text) ? err::kOk : err::kFull;
}

std::int16_t Msg::SetAttribute(AttributeCode code, const void* value) {
  if (value == nullptr) return err::kFailure;
  switch (code) {
    case msg_attr::kSubject: {
      const auto* text = static_cast<const char*>(value);
      // 60 characters pass and 61 do not. The test comes before SetLeadingField deletes anything,
      // so a refused subject leaves the old one in place.
      if (std::strlen(text) > kMaxSubjectChars) return err::kTooLong;
      return SetLeadingField(field_code::kSubjectText, text);
    }
    case msg_attr::kClientStamp:
      record_->DeleteAll(field_code::kClientStamp);
      return record_->AppendField(field_code::kClientStamp, value) ? err::kOk : err::kFull;
    case msg_attr::kMsgFlags: return SetLeadingField(field_code::kFlags, value);
    case msg_attr::kAuthor: return SetAuthor(static_cast<const char*>(value));
    case msg_attr::kRoute: return SetRoute(static_cast<const char*>(value));
    case msg_attr::kDate:
    case msg_attr::kTime: {
      MsgRecordHeader header = record_->header();
      (code == msg_attr::kDate ? header.date : header.time) = LongOf(value);
      record_->set_header(header);
      date_set_ = 1;
      return err::kOk;
    }
    case msg_attr::kReferenceCount: {
      MsgRecordHeader header = record_->header();
      header.reference_count = static_cast<std::int16_t>(WordOf(value));
      record_->set_header(header);
      return err::kOk;
    }
    // The value is not looked at: the current link's receipt mark is cleared and no receipt is
    // sent, whereas kReadMark sends an owed one.
    case msg_attr::kIsReceipt: return ClearReceiptWanted();
    case msg_attr::kReceiptWanted:
      if (WordOf(value) == 0) return err::kOk;
      return SetLeadingField(field_code::kReceiptWanted, nullptr);
    case msg_attr::kPriority: return SetLeadingField(field_code::kPriority, value);
    // Taken as signed: above 0 marks read, 0 and below marks unread, so 0xFFFF (-1) means unread.
    case msg_attr::kReadMark: return MarkRead(static_cast<std::int16_t>(WordOf(value)));
    case msg_attr::kLogCopy: log_copy_ = static_cast<std::int16_t>(WordOf(value)); return err::kOk;
    case msg_attr::kIgnored: return err::kOk;
    default: return EngineObject::SetAttribute(code, value);
  }
}

}  // namespace po
