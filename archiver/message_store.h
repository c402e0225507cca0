#pragma once
// Storing a composed message in the message database: space from the free
// extents or the end of the used space, a slot and a sequence number from
// the post office file, the record written through the copy buffer, the
// delivery to every recipient, and the reference count that frees the
// record when no reference is left.

#include <cstdint>
#include <string>
#include <vector>

#include "archiver/message_heading.h"

namespace po::archiver {

struct ArchiverState;

// Where a stored record lives.
struct StoredRecord {
  std::int32_t slot = 0;
  std::uint32_t sequence = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;  // the total length rounded up to 512
};

// Stores and delivers the record; true when it was stored and every
// recipient reached.
bool StoreMessage(ArchiverState& state, HeadingBuffer& heading, const RecipientTable& table);

// Reserves `size` bytes (a multiple of 512) of the message database; the
// offset, or -1. With an offset the post office file is left locked for
// the caller to finish and unlock.
std::int64_t ReserveMessageSpace(ArchiverState& state, std::uint32_t size);
// Space, slot and sequence number for the record, whose header gets the
// sequence number and the reference count; false when there is no room.
bool AllocateMessageSlot(ArchiverState& state, HeadingBuffer& heading, std::int16_t references, StoredRecord& record);
// Writes the composed record at its offset, its streams from their scratch
// files; false when a part could not be read or written.
// `stream_files` names the scratch file of each entry in order.
bool WriteMessageRecord(ArchiverState& state, const HeadingBuffer& heading, std::uint32_t offset,
                        const std::vector<std::string>& stream_files);
// Changes the stored record's reference count by `change` under the lock
// of its region, freeing the record when the count reaches 0.
bool AdjustMessageRefCount(ArchiverState& state, const StoredRecord& record, int change);
// Gives the record's space and slot back (post office file not locked).
void FreeMessageRecord(ArchiverState& state, const StoredRecord& record);
// Appends a free extent; the post office file must be locked.
void AddFreeExtent(ArchiverState& state, std::uint32_t offset, std::uint32_t size);

}  // namespace po::archiver
