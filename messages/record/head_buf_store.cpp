// Storing a new record in the message database.

#include <limits>
#include <utility>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/files/msg_pt.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"
#include "engine/storage/message_space.h"
#include "engine/storage/page_table_store.h"
#include "messages/record/field_code.h"
#include "messages/items/stream_bodies.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

constexpr std::uint32_t kEntryFlagAt = 10;
constexpr std::uint32_t kEntryLengthAt = 12;
constexpr std::uint32_t kEntryDataAt = 16;

StoredRecord Refused(EngineError error) {
  StoredRecord refused;
  refused.error = error;
  return refused;
}

}  // namespace

void HeadBuf::MarkOwnContent(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& former,
                             std::uint16_t stream_entries) {
  // A content stream whose data still lies in its scratch file (position
  // 0) was composed in this message: the carrier has content of its own,
  // which its first attached message is marked with.
  bool own_content = false;
  for (std::size_t i = 0; i < former.size() && i < stream_entries; ++i) {
    if (former[i].second == 0) own_content = true;
  }
  if (!own_content) return;
  for (const auto& entry : former) {
    if (FieldType(entry.first) != field_type::kAttachedEntry) continue;
    StoreLe16(buffer_.get() + entry.first + kEntryFlagAt, 1);
    return;
  }
}

StoredRecord HeadBuf::Store(std::int16_t reference_count, EntryDataSource* bodies) {
  if (IsStored() || !InMessageFile() || session_->post_office_table() == nullptr || reference_count <= 0 ||
      !ReadyForChange()) {
    return Refused(err::kFailure);
  }
  const std::uint32_t author = FindField(field_code::kAuthor);
  if (author == 0) return Refused(err::kFailure);
  // This engine's own author field carries the post office as its route.
  const std::uint32_t composed = FindField(field_code::kComposedAuthor);
  if (composed != 0 && (NextField(composed) >= loaded_length_ || FieldType(NextField(composed)) != field_type::kRoute)) {
    return Refused(err::kFailure);
  }

  // The entries' data is read from where the composed streams lie now,
  // so the source of it is made before the layout changes the positions.
  std::unique_ptr<StreamBodies> own_bodies;
  if (bodies == nullptr) {
    std::shared_ptr<HeadBuf> self = std::dynamic_pointer_cast<HeadBuf>(weak_from_this().lock());
    if (self) own_bodies = std::make_unique<StreamBodies>(self);
    bodies = own_bodies.get();
  }

  // Lay the entries' data out behind the leading part; a store that fails
  // gives every entry its former position back.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> former;
  const MsgRecordHeader composed_header = header();
  auto refuse = [&](EngineError error) {
    for (const auto& [at, position] : former) StoreLe32(buffer_.get() + at + kEntryDataAt, position);
    set_header(composed_header);
    return Refused(error);
  };
  std::uint64_t body_end = author;
  for (std::uint32_t at = MsgRecordHeader::kSize; at < author; at = NextField(at)) {
    const std::uint8_t type = FieldType(at);
    if (type != field_type::kStreamEntry && type != field_type::kAttachedEntry) continue;
    if (FieldLength(at) != 18) return refuse(err::kFailure);
    former.emplace_back(at, LoadLe32(buffer_.get() + at + kEntryDataAt));
    StoreLe32(buffer_.get() + at + kEntryDataAt, static_cast<std::uint32_t>(body_end));
    body_end += LoadLe32(buffer_.get() + at + kEntryLengthAt);
  }
  if (!former.empty() && bodies == nullptr) return refuse(err::kFailure);
  MarkOwnContent(former, composed_header.entry_count);
  const std::uint64_t total = body_end + (loaded_length_ - author);
  if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return refuse(err::kFailure);

  MsgRecordHeader h = header();
  h.header_part_length = static_cast<std::uint16_t>(author);
  h.trailing_offset = static_cast<std::uint32_t>(body_end);
  h.total_length = static_cast<std::uint32_t>(total);
  h.kind = kStoredRecordKind;
  h.stream_number = h.entry_count;
  h.reference_count = reference_count;

  PageTableStore dirvault(*session_->post_office_table());
  const MessageSpace space = AllocateMessageSpace(static_cast<std::int64_t>(total), dirvault);
  if (space.offset < 0) return refuse(err::kNoDiskSpace);
  h.sequence = static_cast<std::uint32_t>(space.sequence);
  set_header(h);

  MsgPT& file = *file_;
  file.FlushBuffer();
  bool written = file.Seek(space.offset) && Write();
  std::uint32_t index = 0;
  for (std::uint32_t at = MsgRecordHeader::kSize; written && at < author; at = NextField(at)) {
    const std::uint8_t type = FieldType(at);
    if (type != field_type::kStreamEntry && type != field_type::kAttachedEntry) continue;
    const std::uint32_t length = LoadLe32(buffer_.get() + at + kEntryLengthAt);
    written = length == 0 || bodies->WriteEntryData(index, length, file);
    ++index;
  }
  written = written && WriteTrailing(true) == 0;
  if (!written) {
    // Whatever is still held belongs in the space given back, not later
    // in somebody else's.
    file.FlushBuffer();
    FreeMessageSpace(space.slot, static_cast<std::int64_t>(total), dirvault);
    return refuse(err::kFailure);
  }
  BindStored(static_cast<std::uint32_t>(space.slot), h.sequence, space.offset);
  // The streams now lie in the record's body: their scratch files go.
  if (stream_files_) stream_files_->RemoveAll();
  return StoredRecord{err::kOk, static_cast<std::uint32_t>(space.slot), h.sequence, space.offset};
}

}  // namespace po
