#pragma once
// The 38-byte titled record of the inbox, the folders, the bulletin boards
// and the private and public mailing lists. Records of one kind form a
// chain in ascending title order that hangs from a header field of their
// file; the first record's back link names that header field.
//
//   0  next record in title order (0 for the last)
//   4  title length with its zero (16-bit, at most 31)
//   6  the title text
//  10  mailing lists and boards: number of participants (16-bit)
//  12  mailing lists and boards: first participant
//  16  folders, inbox, boards: number of messages (16-bit)
//  18  folders, inbox: first message link; boards: numbered message index
//  22  folders, inbox: unread messages; boards: highest message number (16-bit)
//  24  boards: the read-pointer table (2-byte entries by user number)
//  28  flags (16-bit)
//  30  back link: the previous record, or the chain's header field
//  34  not used by the lists (kept as found)

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

namespace titled_field {
inline constexpr std::uint32_t kNext = 0;
inline constexpr std::uint32_t kTitleLength = 4;
inline constexpr std::uint32_t kTitle = 6;
inline constexpr std::uint32_t kParticipantCount = 10;
inline constexpr std::uint32_t kFirstParticipant = 12;
inline constexpr std::uint32_t kMessageCount = 16;
inline constexpr std::uint32_t kMessages = 18;
inline constexpr std::uint32_t kUnread = 22;         // folders and the inbox
inline constexpr std::uint32_t kHighestNumber = 22;  // boards: the same word
inline constexpr std::uint32_t kReadPointers = 24;
inline constexpr std::uint32_t kFlags = 28;
inline constexpr std::uint32_t kBack = 30;
}  // namespace titled_field

namespace titled_flag {
inline constexpr std::uint16_t kHidden = 0x0001;         // seen by the administrator only
inline constexpr std::uint16_t kMailingList = 0x0002;
inline constexpr std::uint16_t kHoldsMessages = 0x0004;  // folder, inbox or board
}  // namespace titled_flag

// Titles hold at most this many characters (one more with the zero).
inline constexpr std::size_t kMaxTitleChars = 30;

struct TitledRecord {
  // Bytes a new record takes.
  static constexpr std::size_t kSize = 38;
  // Bytes the lists read and show (attribute (0, 2)); the rest is not theirs.
  static constexpr std::size_t kUsedSize = 34;

  DBP next = 0;
  std::uint16_t title_length = 0;
  DBP title = 0;
  std::uint16_t participant_count = 0;
  DBP first_participant = 0;
  std::uint16_t message_count = 0;
  DBP messages = 0;
  std::uint16_t unread = 0;
  DBP read_pointers = 0;
  std::uint16_t flags = 0;
  DBP back = 0;

  // Decodes kUsedSize bytes.
  static TitledRecord Decode(const std::uint8_t* bytes);
  // Writes kUsedSize bytes.
  void Encode(std::uint8_t* bytes) const;

  bool IsHidden() const { return (flags & titled_flag::kHidden) != 0; }
  // A board keeps its highest message number in the word that counts a
  // folder's unread messages.
  std::uint16_t highest_number() const { return unread; }
};

}  // namespace po
