/*
 * Walks the chosen fields of one message record by number, searching for them on request instead
 * of keeping a table. RecordOf takes the record from the parent object, CountAndStart runs one
 * search off the end to learn the count, and from then on CurrentField turns current_ into the
 * offset that the attribute and delete methods work on. The cached offset holds only while the
 * fields stay where they are, so Add and Delete set restart_. Route replaces the search with a
 * walk along the unbroken run of fields behind one address.
 */
#include "messages/record/head_iter.h"

#include <cstring>
#include <string>

#include "engine/base/attribute_buffer.h"
#include "engine/base/engine_error.h"
#include "engine/base/string.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

// More than the number of fields a loaded part below 4,096 bytes can hold, so a search for this id
// runs out and sets the count.
constexpr std::uint32_t kCountingMark = 32000;
// The first offset behind the 32-byte record header.
constexpr std::uint32_t kFirstField = 32;
constexpr AttributeCode kFieldType = 0x40000006;
constexpr AttributeCode kFieldLength = 0x20000002;
constexpr AttributeCode kFieldText = 0x10000003;
constexpr AttributeCode kRecordOfMessage = MakeAttribute(0, 3);

bool IsFieldList(ObjectKind kind) {
  return kind == kind::kAddressList || kind == kind::kItems || kind == kind::kContentStreams ||
         kind == kind::kAttachedMessages || kind == kind::kRoutes;
}

std::shared_ptr<HeadBuf> RecordOf(EngineObject* parent) {
  if (parent == nullptr) return nullptr;
  if (IsFieldList(parent->kind())) {
    // GetRecord is virtual, so a list may answer with another record than the one it holds. A
    // parent of these kinds that is no HeadIter goes on to the attribute.
    if (auto* list = dynamic_cast<HeadIter*>(parent)) return list->GetRecord();
  }
  HeadStrm* held = nullptr;
  if (parent->GetAttribute(kRecordOfMessage, &held, sizeof held) == nullptr || held == nullptr) return nullptr;
  // The attribute fills in a bare pointer; shared_from_this makes a share of it, which requires
  // that a shared_ptr already owns the record.
  return std::dynamic_pointer_cast<HeadBuf>(held->shared_from_this());
}

}  // namespace

HeadIter::HeadIter(Session* session) : EngineObject(session) {
  kind_ = kind::kDirectory;
  record_ = std::make_shared<HeadBuf>(session, 0, 0);
}

HeadIter::HeadIter(EngineObject* parent, std::uint32_t selector) : HeadIter(parent, RecordOf(parent), selector) {}

HeadIter::HeadIter(EngineObject* parent, std::shared_ptr<HeadBuf> record, std::uint32_t selector)
    : EngineObject(parent), selector_(selector), record_(std::move(record)) {
  kind_ = kind::kDirectory;
  // Inside this constructor the virtual calls reach HeadIter's own CurrentField and kind_ is still
  // kDirectory, so a derived list that changes either has to count again.
  CountAndStart();
}

HeadIter::~HeadIter() = default;

void HeadIter::CountAndStart() {
  restart_ = true;
  Count();
  current_ = FirstId();
}

void HeadIter::SetSelector(std::uint32_t selector) {
  selector_ = selector;
  CountAndStart();
}

std::uint32_t HeadIter::CurrentField() {
  if (!record_ || current_ == 0) return 0;
  std::uint32_t position = kFirstField;
  // With field 3 cached, id 5 goes on behind it and takes two finds; id 2 or 3 starts over at
  // offset 32.
  if (restart_ || !record_->IsStored() || cached_found_ == 0 || cached_found_ >= current_) {
    cached_found_ = 0;
    restart_ = false;
  } else {
    position = record_->NextField(cached_position_);
  }
  while (cached_found_ < current_) {
    const std::uint32_t found = record_->FindField(selector_, &position);
    if (found == 0) {
      // An items list takes its count from the record header, since the number of fields found
      // need not be the number of items.
      set_count(kind_ == kind::kItems ? record_->header().item_count : cached_found_);
      restart_ = true;
      return 0;
    }
    ++cached_found_;
    cached_position_ = found;
  }
  return cached_position_;
}

std::uint32_t HeadIter::Count() {
  const std::uint32_t remembered = current_;
  current_ = kCountingMark;
  CurrentField();
  current_ = remembered;
  restart_ = true;
  return head_link_;
}

std::uint32_t HeadIter::PrevId() { return current_ > 0 ? current_ - 1 : 0; }

std::uint32_t HeadIter::NextId() { return current_ < head_link_ ? current_ + 1 : 0; }

std::uint32_t HeadIter::FirstId() { return head_link_ != 0 ? 1 : 0; }

void HeadIter::Reset() {
  current_ = 0;
  head_link_ = 0;
  restart_ = true;
}

void* HeadIter::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (session_ == nullptr || current_ == 0) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  const std::uint32_t field = CurrentField();
  if (field == 0) return nullptr;
  const std::uint8_t type = record_->FieldType(field);
  switch (code) {
    case kFieldType:
      // Type 6 answers 0x40. A shift by 32 or more is undefined, so those types answer 0.
      return AnswerLong(buffer, size, type < 32 ? 1u << type : 0);
    case kFieldLength:
      return AnswerWord(buffer, size, record_->FieldLength(field));
    case kFieldText:
      return AnswerText(buffer, size, record_->FieldText(field), record_->FieldLength(field));
    default:
      break;
  }
  if (void* answer = EngineObject::GetAttribute(code, buffer, size)) return answer;
  return record_->GetSpecial(code, buffer, size, field);
}

std::int16_t HeadIter::SetAttribute(AttributeCode code, const void* value) {
  if (!record_ || value == nullptr) return err::kFailure;
  const std::uint32_t field = CurrentField();
  if (field == 0) return err::kFailure;
  if (code == kFieldType) {
    std::uint32_t new_code = 0;
    std::memcpy(&new_code, value, sizeof new_code);
    record_->SetFieldType(field, TypeOfCode(new_code));
    return err::kOk;
  }
  if (code == kFieldText) return err::kFailure;
  return EngineObject::SetAttribute(code, value);
}

std::int16_t HeadIter::Add(EngineObject*, std::uint32_t code, const String* name) {
  if (!record_) return err::kFailure;
  const char* text = name != nullptr ? name->Text() : "";
  if (!record_->AppendField(code, text)) return err::kFull;
  restart_ = true;
  return err::kOk;
}

std::int16_t HeadIter::Delete() {
  const std::uint32_t field = CurrentField();
  if (field == 0 || !record_->DeleteField(field)) return err::kFailure;
  // Deleting the second of three fields leaves count 2 and id 1 current; deleting the last one
  // left makes the current id 0.
  if (head_link_ > 0) --head_link_;
  restart_ = true;
  current_ = FirstId();
  return err::kOk;
}

Route::Route(Session* session) : HeadIter(session) { kind_ = kind::kRoutes; }

Route::Route(EngineObject* parent, std::uint32_t selector) : HeadIter(parent, RecordOf(parent), selector) {
  kind_ = kind::kRoutes;
  if (parent != nullptr && (parent->kind() == kind::kAddressList || parent->kind() == kind::kRoutes) && record_) {
    if (auto* list = dynamic_cast<HeadIter*>(parent)) {
      const std::uint32_t field = list->CurrentField();
      if (field != 0) start_offset_ = record_->NextField(field);
    }
  }
  // The base constructor counted with HeadIter's search, from the record's first field. This
  // second count reaches Route's CurrentField and needs start_offset_ set.
  CountAndStart();
}

std::uint32_t Route::CurrentField() {
  if (!record_ || current_ == 0) return 0;
  std::uint32_t position = start_offset_;
  std::uint32_t passed = 0;
  std::uint32_t field = 0;
  while (passed < current_) {
    field = record_->FindField(0, &position);
    // A field that selector_ does not pick ends the list instead of being skipped: hop, hop,
    // address, hop gives a count of 2.
    if (field == 0 || !CodeSelectsType(selector_, record_->FieldType(field))) {
      set_count(passed);
      return 0;
    }
    ++passed;
  }
  return field;
}

std::int16_t Route::Add(EngineObject* source, std::uint32_t code, const String*) {
  auto* hops = dynamic_cast<HeadIter*>(source);
  if (hops == nullptr || !record_) return err::kOk;
  const std::uint32_t remembered = hops->Current();
  std::int16_t result = err::kOk;
  for (std::uint32_t id = hops->First(); id != 0; id = hops->Next()) {
    const std::uint32_t field = hops->CurrentField();
    if (field == 0) break;
    // An own copy, because the source may list this same record, which AppendField is about to
    // change.
    const std::string text = hops->GetRecord()->FieldText(field);
    if (!record_->AppendField(code, text.c_str())) {
      result = err::kFull;
      break;
    }
  }
  hops->SetCurrent(remembered);
  restart_ = true;
  return result;
}

std::int16_t Route::Delete() { return err::kFailure; }

std::uint32_t FindFieldAfter(HeadBuf& record, std::uint32_t field, std::uint32_t end, std::uint32_t group) {
  if (!record.IsField(field)) return 0;
  // Starts behind the given field, so that field is not returned even when its own type matches.
  for (std::uint32_t at = record.NextField(field); at < end && record.IsField(at); at = record.NextField(at)) {
    if ((group & FieldCodeOfType(record.FieldType(at))) != 0) return at;
  }
  return 0;
}

}  // namespace po
