#pragma once
// The file header (bytes 0-127 of page 0) shared by dirvault and the
// mailbox files. Stored integers are little-endian and signed unless
// noted. The offsets are named here once, for the codec below and for the
// paged layer's word and long access at a DBP.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/files/db_page.h"

namespace po {

namespace header {
inline constexpr DBP kEndPointer = 0;            // both: where the next record goes
inline constexpr DBP kUserBitmap = 4;            // dirvault: user-number bitmap
inline constexpr DBP kEntryCount = 8;            // dirvault: directory entries below 65,536 (16-bit)
inline constexpr DBP kFirstEntry = 10;           // dirvault: head of the directory chain
inline constexpr DBP kEntryNumberTable = 14;     // dirvault
inline constexpr DBP kInbox = 18;                // usr: the inbox record
inline constexpr DBP kListCount = 22;            // both: mailing lists (16-bit)
inline constexpr DBP kFirstList = 24;            // both: head of the mailing-list chain
inline constexpr DBP kTitledCount = 28;          // both: folders or boards (16-bit)
inline constexpr DBP kFirstTitled = 30;          // both: head of the folder or board chain
inline constexpr DBP kMessageSlotBitmap = 34;    // dirvault
inline constexpr DBP kMessageFileUsed = 38;      // dirvault: end of msgvault's used space
inline constexpr DBP kSlotPositionTable = 42;    // dirvault
inline constexpr DBP kStoredMessages = 46;       // dirvault
inline constexpr DBP kStoredMessageBytes = 50;   // dirvault
inline constexpr DBP kNameLength = 54;           // dirvault: own name length with its zero (16-bit)
inline constexpr DBP kName = 56;                 // dirvault: own name text
inline constexpr DBP kPasswordLength = 60;       // both: stored password length + 1 (16-bit)
inline constexpr DBP kPassword = 62;             // both: the 64-byte stored password
inline constexpr DBP kMessageSequence = 66;      // dirvault
inline constexpr DBP kProfileChain = 70;         // both
inline constexpr DBP kFreeExtentCount = 74;      // dirvault
inline constexpr DBP kFreeExtentTable = 78;      // dirvault
inline constexpr DBP kRemoteCount = 82;          // dirvault: remote entries below 65,536 (16-bit)
inline constexpr DBP kPostOfficeCount = 88;      // dirvault (16-bit)
inline constexpr DBP kRemoteChainCount = 90;     // dirvault (16-bit)
inline constexpr DBP kFirstRemote = 92;          // dirvault
inline constexpr DBP kLetterIndexRoot = 108;     // dirvault
inline constexpr DBP kNameBucketCount = 112;     // dirvault (16-bit)
inline constexpr DBP kNameBucketTable = 114;     // dirvault
inline constexpr DBP kFormatLevel = 118;         // both (16-bit)
inline constexpr DBP kAdministrator = 120;       // dirvault: administrator's user number
inline constexpr DBP kMainRecord = 124;          // both: PostOfficeRecord or UserRecord
}  // namespace header

// The one format level this engine works with.
inline constexpr std::uint16_t kKnownFormatLevel = 6;

struct DbHeader {
  static constexpr std::size_t kSize = 128;

  DBP end_pointer = 0;
  DBP user_bitmap = 0;
  std::uint16_t entry_count = 0;
  DBP first_entry = 0;
  DBP entry_number_table = 0;
  DBP inbox = 0;
  std::uint16_t list_count = 0;
  DBP first_list = 0;
  std::uint16_t titled_count = 0;
  DBP first_titled = 0;
  DBP message_slot_bitmap = 0;
  std::int32_t message_file_used = 0;
  DBP slot_position_table = 0;
  std::int32_t stored_messages = 0;
  std::int32_t stored_message_bytes = 0;
  std::uint16_t name_length = 0;
  DBP name = 0;
  std::uint16_t password_length = 0;
  DBP password = 0;
  std::int32_t message_sequence = 0;
  DBP profile_chain = 0;
  std::int32_t free_extent_count = 0;
  DBP free_extent_table = 0;
  std::uint16_t remote_count = 0;
  std::uint16_t post_office_count = 0;
  std::uint16_t remote_chain_count = 0;
  DBP first_remote = 0;
  DBP letter_index_root = 0;
  std::uint16_t name_bucket_count = 0;
  DBP name_bucket_table = 0;
  std::uint16_t format_level = 0;
  std::int32_t administrator = 0;
  DBP main_record = 0;
  // The 128 bytes as read: the reserved bytes are written back as found.
  std::array<std::uint8_t, kSize> raw{};

  // Decodes the first 128 bytes of page 0; nullopt when fewer are given.
  static std::optional<DbHeader> Decode(const std::uint8_t* bytes, std::size_t n);
  // Writes the 128 header bytes (reserved bytes from `raw`).
  void Encode(std::uint8_t* bytes) const;

  bool HasPageCheck() const { return format_level >= DbPage::kPageCheckLevel; }
};

}  // namespace po
