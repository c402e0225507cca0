/*
 * Notes at construction where the data of each stream and attached entry lies, then copies one
 * entry's data on request through a temporary list over the same record. That list goes by the
 * position in the field itself, so the copy works only while the noted position stands there.
 */
#include "messages/items/stream_bodies.h"

#include "engine/files/msg_pt.h"
#include "messages/items/for_seg.h"
#include "messages/items/seg.h"
#include "messages/record/field_code.h"
#include "messages/record/stream_entry.h"

namespace po {
namespace {

constexpr std::uint32_t kFirstField = 32;

}  // namespace

StreamBodies::StreamBodies(std::shared_ptr<HeadBuf> record) : record_(std::move(record)) {
  if (!record_ || !record_->LoadAll()) return;
  const std::uint32_t author = record_->FindField(field_code::kAuthor);
  std::uint32_t streams = 0;
  std::uint32_t attached = 0;
  for (std::uint32_t at = kFirstField; at < author; at = record_->NextField(at)) {
    const std::uint8_t type = record_->FieldType(at);
    if (type != field_type::kStreamEntry && type != field_type::kAttachedEntry) continue;
    Entry entry;
    entry.offset = at;
    entry.attached = type == field_type::kAttachedEntry;
    // The store's index counts both kinds together, a list only its own: entries stream, attached,
    // stream have indexes 0, 1, 2 but ordinals 1, 1, 2.
    entry.ordinal = entry.attached ? ++attached : ++streams;
    entry.position = StreamEntry(record_->MutableFieldData(at) - 2).position();
    entries_.push_back(entry);
  }
}

bool StreamBodies::WriteEntryData(std::uint32_t index, std::uint32_t length, MsgPT& file) {
  if (index >= entries_.size()) return false;
  const Entry& entry = entries_[index];
  StreamEntry field(record_->MutableFieldData(entry.offset) - 2);
  const std::uint32_t laid_out = field.position();
  field.set_position(entry.position);
  std::uint32_t copied = 0;
  Session* session = record_->session();
  if (entry.attached) {
    ForSeg list(session, record_);
    list.SetCurrent(entry.ordinal);
    copied = list.CopyStreamTo(file, true);
  } else {
    Seg list(session, record_);
    list.SetCurrent(entry.ordinal);
    copied = list.CopyStreamTo(file, false);
  }
  // Runs after a short copy too, so the laid-out position is back whatever the result.
  StreamEntry(record_->MutableFieldData(entry.offset) - 2).set_position(laid_out);
  return copied == length;
}

}  // namespace po
