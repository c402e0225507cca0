/*
 * Keeps a message's items as three things that must agree: the item count in the record header,
 * the title fields in item order, and the item index held by each content-stream entry. An item is
 * known only by its number, so adding, renaming or deleting one has to preserve the order of the
 * titles, and deleting also renumbers the streams behind it. The streams themselves are handled by
 * Seg lists opened on this list, which bind themselves to its current item. Changes are refused
 * once the record is stored.
 */
#include "messages/items/item.h"

#include <cstring>
#include <string>

#include "engine/base/attribute_buffer.h"
#include "engine/base/progress_notifier.h"
#include "engine/base/string.h"
#include "messages/items/seg.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "messages/record/stream_entry.h"

namespace po {
namespace {

constexpr std::uint32_t kFirstField = 32;
constexpr AttributeCode kTitleText = MakeAttribute(kAttrText, 3);

bool IsTitleCode(AttributeCode code) {
  return code == 0x10000003 || code == 0x10000020 || code == kItemSelector;
}

}  // namespace

Item::Item(EngineObject* parent, std::uint32_t) : HeadIter(parent, kItemSelector) {
  kind_ = kind::kItems;
  CountAndStart();
}

Item::Item(Session* session) : HeadIter(session) {
  kind_ = kind::kItems;
  selector_ = kItemSelector;
}

// The count is taken from the header, not from the title fields, and kept in head_link_.
std::uint32_t Item::Count() {
  // A record whose fields cannot be loaded has no items to show.
  if (!record_ || record_->LoadedLength() == 0) {
    head_link_ = 0;
    return 0;
  }
  head_link_ = record_->header().item_count;
  return head_link_;
}

// Item numbers start at 1. For k = 2 the loop searches twice, each search going on from where the
// last one stopped; fewer than k titles give 0.
std::uint32_t Item::TitleField(std::uint32_t k) {
  if (!record_ || k == 0) return 0;
  std::uint32_t position = kFirstField;
  std::uint32_t found = 0;
  for (std::uint32_t n = 0; n < k; ++n) {
    found = record_->FindField(kItemSelector, &position);
    if (found == 0) return 0;
  }
  return found;
}

// Replaces the current item's title, or makes one when that item has none yet, as happens during
// Add. The text is cut to 60 characters first.
std::int16_t Item::SetTitle(const char* text) {
  const std::string title(text, strnlen(text, kMaxItemTitle));
  const std::uint32_t at = TitleField(current_);
  if (at != 0) {
    // Copied out, because the field's bytes are gone after DeleteField and may be needed again
    // below.
    const std::string old_title = record_->FieldText(at);
    if (!record_->DeleteField(at)) return err::kFailure;
    if (record_->InsertValue(at, kItemSelector, title.c_str())) return err::kOk;
    // The old title fitted where it stood: put it back, so that every item
    // keeps its number.
    return record_->InsertValue(at, kItemSelector, old_title.c_str()) ? err::kFull : err::kFailure;
  }
  // A new title goes directly in front of the author field, or at the end of the record without
  // one. Either way it must come behind the existing titles to get the highest number.
  const std::uint32_t author = record_->FindField(field_code::kAuthor);
  const bool placed = author != 0 ? record_->InsertValue(author, kItemSelector, title.c_str())
                                  : record_->AppendField(kItemSelector, title.c_str());
  return placed ? err::kOk : err::kFull;
}

std::int16_t Item::SetAttribute(AttributeCode code, const void* value) {
  if (value == nullptr) return err::kFailure;
  if (!IsTitleCode(code)) return HeadIter::SetAttribute(code, value);
  if (!record_ || record_->IsStored() || current_ == 0 || current_ > Count()) return err::kFailure;
  restart_ = true;
  return SetTitle(static_cast<const char*>(value));
}

std::int16_t Item::Add(EngineObject* source, std::uint32_t, const String* name) {
  if (!record_ || record_->IsStored() || record_->LoadedLength() == 0) return err::kFailure;
  MsgRecordHeader h = record_->header();
  if (h.item_count >= kMaxItems) return err::kFull;
  ProgressNotifier notice(session_, ProgressKind::kAddItem, nullptr, 0);
  // A given name wins over the source's title, but the source's streams are copied in both cases.
  std::string title = name != nullptr ? name->Text() : "";
  auto* from = dynamic_cast<Item*>(source);
  if (from != nullptr && name == nullptr) {
    char text[128] = {};
    if (from->GetAttribute(kTitleText, text, sizeof text) != nullptr) title = text;
  }
  // The title first: a message too full for it keeps its items as they were.
  ++h.item_count;
  record_->set_header(h);
  // SetTitle works on current_, so the new number is set first. With two items before, it looks
  // for a third title, finds none and inserts one.
  current_ = h.item_count;
  head_link_ = h.item_count;
  const std::int16_t titled = SetTitle(title.c_str());
  if (titled != err::kOk) {
    // The header is read again before the count is taken back, so that changes made to it in the
    // meantime are not overwritten.
    h = record_->header();
    --h.item_count;
    record_->set_header(h);
    Count();
    current_ = h.item_count;
    return titled;
  }
  restart_ = true;
  return from != nullptr ? CopyStreamsOf(*from) : err::kOk;
}

// Both lists bind to the item that is current when they are opened, so the new item must be
// current by then. An answer other than 0 from Add ends the copy, even the 1 for an entry made
// without a stream.
std::int16_t Item::CopyStreamsOf(EngineObject& source) {
  ProgressNotifier notice(session_, ProgressKind::kAddItem, nullptr, 0);
  Seg from(&source, kStreamSelector);
  Seg to(this, kStreamSelector);
  for (std::uint32_t id = from.First(); id != 0; id = from.Next()) {
    if (to.Add(&from, 0, nullptr) != err::kOk) return err::kFailure;
    notice.Step(1);
  }
  return err::kOk;
}

std::int16_t Item::Delete() {
  ProgressNotifier notice(session_, ProgressKind::kDeleteItem, nullptr, 0);
  if (!record_ || record_->IsStored() || current_ == 0 || current_ > Count()) return err::kFailure;
  const std::uint32_t k = current_;
  {
    // Deleting moves the next stream up to id 1, so the first one is taken until the list is
    // empty. This comes before the title goes, while the item number still fits the entries.
    Seg streams(this, kStreamSelector);
    while (streams.Count() != 0) {
      streams.SetCurrent(1);
      if (streams.Delete() != err::kOk) return err::kFailure;
    }
  }
  const std::uint32_t title = TitleField(k);
  if (title != 0 && !record_->DeleteField(title)) return err::kFailure;
  // The streams of the later items move down with their items.
  std::uint32_t position = kFirstField;
  while (const std::uint32_t at = record_->FindField(kStreamSelector, &position)) {
    if (record_->FieldLength(at) != kEntryDataLength) continue;
    StreamEntry entry(record_->MutableFieldData(at) - 2);
    // Indexes count from 0 and k from 1, so index k is the item behind the deleted one. Deleting
    // item 2 of 4 turns indexes 2 and 3 into 1 and 2 and leaves 0 alone.
    if (entry.item_index() >= k) entry.set_item_index(static_cast<std::uint16_t>(entry.item_index() - 1));
  }
  MsgRecordHeader h = record_->header();
  if (h.item_count > 0) --h.item_count;
  record_->set_header(h);
  head_link_ = h.item_count;
  current_ = h.item_count;
  restart_ = true;
  return err::kOk;
}

// Streams of one item need not lie together, so the whole record is searched even after the first
// hit.
std::uint32_t Item::FirstStreamOfCurrent(std::uint32_t* size) {
  *size = 0;
  if (!record_ || current_ == 0) return 0;
  std::uint32_t first = 0;
  std::uint32_t position = kFirstField;
  while (const std::uint32_t at = record_->FindField(kStreamSelector, &position)) {
    if (record_->FieldLength(at) != kEntryDataLength) continue;
    const StreamEntry entry(record_->MutableFieldData(at) - 2);
    if (entry.item_index() != current_ - 1) continue;
    if (first == 0) first = at;
    *size += entry.length();
  }
  return first;
}

void* Item::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (code == kAttrItemType || code == kAttrItemSize) {
    std::uint32_t total = 0;
    const std::uint32_t first = FirstStreamOfCurrent(&total);
    // An item without streams has the size 0 but no type, so the type request answers null.
    if (code == kAttrItemSize) return current_ != 0 ? AnswerLong(buffer, size, total) : nullptr;
    if (first == 0) return nullptr;
    return AnswerWord(buffer, size, StreamEntry(record_->MutableFieldData(first) - 2).item_type());
  }
  // These four codes go straight to the field list; others try the record first and reach the
  // field list when it has no answer.
  if (record_ && code != MakeAttribute(0, 1) && code != 0x10000003 && code != 0x20000002 &&
      code != 0x40000006) {
    if (void* answer = record_->GetSpecial(code, buffer, size, 0)) return answer;
  }
  return HeadIter::GetAttribute(code, buffer, size);
}

}  // namespace po
