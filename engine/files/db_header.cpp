/*
 * Converts the file header between its 128 stored bytes and a DbHeader. Three tables pair stored
 * offsets with members, one table per member type, and decoding and encoding run over the same
 * tables, so the two directions cannot drift apart. The raw copy carries the bytes that no table
 * names.
 */
#include "engine/files/db_header.h"

#include <algorithm>

#include "engine/base/record_fields.h"

namespace po {
namespace {

using H = DbHeader;

constexpr Field<H, DBP> kLinks[] = {
    {header::kEndPointer, &H::end_pointer},
    {header::kUserBitmap, &H::user_bitmap},
    {header::kFirstEntry, &H::first_entry},
    {header::kEntryNumberTable, &H::entry_number_table},
    {header::kInbox, &H::inbox},
    {header::kFirstList, &H::first_list},
    {header::kFirstTitled, &H::first_titled},
    {header::kMessageSlotBitmap, &H::message_slot_bitmap},
    {header::kSlotPositionTable, &H::slot_position_table},
    {header::kName, &H::name},
    {header::kPassword, &H::password},
    {header::kProfileChain, &H::profile_chain},
    {header::kFreeExtentTable, &H::free_extent_table},
    {header::kFirstRemote, &H::first_remote},
    {header::kLetterIndexRoot, &H::letter_index_root},
    {header::kNameBucketTable, &H::name_bucket_table},
    {header::kMainRecord, &H::main_record},
};

constexpr Field<H, std::int32_t> kLongs[] = {
    {header::kMessageFileUsed, &H::message_file_used},
    {header::kStoredMessages, &H::stored_messages},
    {header::kStoredMessageBytes, &H::stored_message_bytes},
    {header::kMessageSequence, &H::message_sequence},
    {header::kFreeExtentCount, &H::free_extent_count},
    {header::kAdministrator, &H::administrator},
};

// These members are unsigned, so a count can reach 65,535 before it outgrows its two bytes.
constexpr Field<H, std::uint16_t> kWords[] = {
    {header::kEntryCount, &H::entry_count},
    {header::kListCount, &H::list_count},
    {header::kTitledCount, &H::titled_count},
    {header::kNameLength, &H::name_length},
    {header::kPasswordLength, &H::password_length},
    {header::kRemoteCount, &H::remote_count},
    {header::kPostOfficeCount, &H::post_office_count},
    {header::kRemoteChainCount, &H::remote_chain_count},
    {header::kNameBucketCount, &H::name_bucket_count},
    {header::kFormatLevel, &H::format_level},
};

}  // namespace

std::optional<DbHeader> DbHeader::Decode(const std::uint8_t* bytes, std::size_t n) {
  // Only the length is tested. Ids and the format level come back as stored, so a caller has to
  // check them before use.
  if (n < kSize) return std::nullopt;
  DbHeader h;
  std::copy_n(bytes, kSize, h.raw.begin());
  DecodeFields(h, bytes, kLinks, kLongs, kWords);
  return h;
}

void DbHeader::Encode(std::uint8_t* bytes) const {
  // The raw bytes go first and the fields on top; the other order would put old values back over
  // changed members. Bytes 84 to 87, for example, lie in no table and go out as they were read.
  std::copy(raw.begin(), raw.end(), bytes);
  EncodeFields(*this, bytes, kLinks, kLongs, kWords);
}

}  // namespace po
