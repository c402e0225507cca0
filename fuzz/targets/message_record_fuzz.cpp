// A message record of msgvault as the engine loads it: the input is the
// record's bytes in record order (the 32-byte header, the leading part,
// the body, the trailing part). It is written over the first stored record
// of the office in its stored units, with that record's sequence number,
// and then loaded (header, leading part, whole record), its fields
// searched and walked through HeadIter and Route with the selectors the
// programs use, its stream entries read, and its special fields asked for.

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/engine_error.h"
#include "engine/files/msg_pt.h"
#include "engine/session/session.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_office.h"
#include "fuzz/support/list_walk.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"
#include "messages/record/head_iter.h"
#include "messages/record/msg_record_header.h"
#include "messages/record/stream_entry.h"

using namespace po;

namespace {

constexpr std::uint32_t kSlot = 1;

struct StoredPlace {
  std::uint32_t sequence = 0;
  std::int32_t position = -1;
};

StoredPlace FirstRecord(const std::string& directory) {
  Session session(directory, "", 0, 0);
  if (session.OpenPostOffice() != err::kOk) std::abort();
  HeadStrm probe(&session, kSlot, 0);
  if (probe.Load() == 0) std::abort();
  return {probe.header().sequence, probe.position()};
}

// Writes the record's units as the engine stores them.
void WriteRecord(Session& session, std::int32_t position, std::uint32_t sequence, const std::uint8_t* data,
                 std::size_t size) {
  std::vector<std::uint8_t> record(data, data + size);
  if (record.size() < MsgRecordHeader::kSize) record.resize(MsgRecordHeader::kSize, 0);
  MsgRecordHeader header = MsgRecordHeader::Decode(record.data());
  header.sequence = sequence;
  header.Encode(record.data());
  const std::size_t total = record.size();
  const std::size_t leading_end = std::clamp<std::size_t>(header.header_part_length, 32, total);
  const std::size_t trailing = std::clamp<std::size_t>(header.trailing_offset, leading_end, total);
  MsgPT& file = *session.message_file();
  if (!file.Seek(position)) return;
  const std::size_t cuts[] = {0, 32, leading_end, trailing, total};
  for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
    const std::size_t n = cuts[i + 1] - cuts[i];
    if (n > 0) file.WriteScrambled(static_cast<std::uint32_t>(n), record.data() + cuts[i]);
  }
  file.FlushBufferPadded();
}

void ReadRecord(Session& session, std::uint32_t sequence) {
  auto record = std::make_shared<HeadBuf>(&session, kSlot, sequence);
  const std::uint32_t loaded = record->LoadedLength();
  if (loaded == 0) return;
  for (std::uint32_t n = 1; n <= 8; ++n) (void)record->EntryAt(n);
  for (std::uint32_t code : {field_code::kAuthorText, field_code::kSubjectText, field_code::kTo,
                              field_code::kRoute, field_code::kClientStamp, field_code::kFlags}) {
    std::uint32_t at = 0;
    const std::uint32_t found = record->FindField(code, &at);
    if (found == 0 || !record->IsField(found)) continue;
    (void)record->FieldText(found);
    char buffer[300];
    (void)record->GetSpecial(code, buffer, sizeof buffer, found);
  }
  HeadIter root(&session);
  for (std::uint32_t selector : {0xFFFFFFFFu, field_code::kTo | field_code::kAuthor, 1u << field_type::kStreamEntry,
                                 field_code::kRoute}) {
    HeadIter fields(&root, record, selector);
    fuzz::WalkList(fields, [&] {
      fuzz::ReadAttributes(fields, {MakeAttribute(kAttrLong, 6), MakeAttribute(kAttrWord, 2),
                                    MakeAttribute(kAttrText, 3), kRecordIdAttribute});
      Route route(&fields, field_code::kRoute);
      fuzz::WalkList(route, [&] { fuzz::ReadAttributes(route, {MakeAttribute(kAttrText, 3)}); });
    });
  }
  if (record->LoadAll()) (void)record->EntryAt(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzOffice& office = fuzz::FuzzOffice::Get();
  static const StoredPlace place = FirstRecord(office.directory());
  try {
    Session session(office.directory(), "", 0, 0);
    if (session.OpenPostOffice() == err::kOk) {
      WriteRecord(session, place.position, place.sequence, data, size);
      ReadRecord(session, place.sequence);
    }
  } catch (const FatalEngineError&) {
  }
  office.Restore();
  return 0;
}
