// The fixed-size records of the database files, each decoded from the
// input: the file header, the post office and user records, the login
// policy, a free extent, a directory entry and its location record, a
// titled record, a participant record, a message link, a message record's
// header and a stream entry. What a codec decodes it must encode back to
// the same fields (a second decode of the encoded bytes gives them again).

#include <array>
#include <vector>

#include "engine/directory/directory_entry.h"
#include "engine/directory/location_record.h"
#include "engine/files/db_header.h"
#include "engine/files/key_record.h"
#include "engine/files/main_records.h"
#include "engine/lists/participant_record.h"
#include "engine/lists/titled_record.h"
#include "engine/session/login_policy.h"
#include "engine/storage/free_extent.h"
#include "fuzz/support/fuzz_input.h"
#include "messages/lists/message_link.h"
#include "messages/record/msg_record_header.h"
#include "messages/record/stream_entry.h"

using namespace po;

namespace {

// Decode, encode, decode again: the two encodings must agree.
template <typename Record, std::size_t kSize>
void RoundTrip(fuzz::FuzzInput& in, const char* what) {
  const auto bytes = in.Bytes(kSize);
  const Record first = Record::Decode(bytes.data());
  std::array<std::uint8_t, kSize> once{}, twice{};
  first.Encode(once.data());
  Record::Decode(once.data()).Encode(twice.data());
  fuzz::Require(once == twice, what);
}

// The codecs that decode from a byte count and refuse short input.
template <typename Record>
void SizedRoundTrip(fuzz::FuzzInput& in, const char* what) {
  const std::size_t n = in.Byte() % (Record::kSize + 8);
  const auto bytes = in.Bytes(n);
  const std::optional<Record> first = Record::Decode(bytes.data(), n);
  if (!first) return;
  std::array<std::uint8_t, Record::kSize> once{}, twice{};
  first->Encode(once.data());
  const std::optional<Record> again = Record::Decode(once.data(), once.size());
  fuzz::Require(again.has_value(), what);
  again->Encode(twice.data());
  fuzz::Require(once == twice, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  SizedRoundTrip<DbHeader>(in, "file header");
  SizedRoundTrip<PostOfficeRecord>(in, "post office record");
  SizedRoundTrip<UserRecord>(in, "user record");
  RoundTrip<KeyRecord, KeyRecord::kSize>(in, "key record");
  RoundTrip<LoginPolicy, LoginPolicy::kSize>(in, "login policy");
  RoundTrip<FreeExtent, FreeExtent::kSize>(in, "free extent");
  RoundTrip<DirectoryEntry, DirectoryEntry::kSize>(in, "directory entry");
  RoundTrip<LocationRecord, LocationRecord::kSize>(in, "location record");
  RoundTrip<ParticipantRecord, ParticipantRecord::kSize>(in, "participant record");
  RoundTrip<MessageLink, MessageLink::kSize>(in, "message link");
  RoundTrip<MsgRecordHeader, MsgRecordHeader::kSize>(in, "message record header");

  // The titled record codec covers its first 34 bytes.
  {
    const auto bytes = in.Bytes(TitledRecord::kUsedSize);
    std::array<std::uint8_t, TitledRecord::kUsedSize> once{}, twice{};
    TitledRecord::Decode(bytes.data()).Encode(once.data());
    TitledRecord::Decode(once.data()).Encode(twice.data());
    fuzz::Require(once == twice, "titled record");
  }
  // A stream entry is a view over its field's bytes.
  {
    auto field = in.Bytes(kEntryFieldSize);
    StreamEntry entry(field.data());
    const std::uint32_t length = entry.length(), position = entry.position();
    entry.set_length(length);
    entry.set_position(position);
    entry.set_item_index(entry.item_index());
    fuzz::Require(entry.length() == length && entry.position() == position, "stream entry");
  }
  return 0;
}
