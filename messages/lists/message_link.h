#pragma once
// The references that containers hold to stored message records.
//
// A folder or the inbox keeps a chain of 18-byte message links in the
// user's mailbox file, hanging from its titled record's first-link field
// (+18):
//   0  next link (0 at the end)
//   4  slot number of the stored record
//   8  link flags (16-bit)
//  10  sequence number of the stored record (must equal the header's)
//  14  back link: the previous link, or the container's first-link field
//
// A bulletin board keeps a numbered index of 8-byte entries (slot number,
// sequence number; slot 0: a deleted message) in dirvault: a two-level
// table rooted at the board's +18, message n being entry n.

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/base/dbp.h"

namespace po {

class TitledFile;

namespace link_flag {
inline constexpr std::uint16_t kRead = 0x0001;
inline constexpr std::uint16_t kReceiptWanted = 0x0002;
inline constexpr std::uint16_t kLowPriority = 0x0008;
inline constexpr std::uint16_t kHighPriority = 0x0010;
inline constexpr std::uint16_t kDeleted = 0x8000;  // taken out of its chain
}  // namespace link_flag

struct MessageLink {
  static constexpr std::uint32_t kSize = 18;
  static constexpr std::uint32_t kBackField = 14;

  DBP next = 0;
  std::uint32_t slot = 0;
  std::uint16_t flags = 0;
  std::uint32_t sequence = 0;
  DBP back = 0;

  static MessageLink Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;
};

struct BoardEntry {
  static constexpr std::uint32_t kSize = 8;

  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
};

// The link at `id`; nullopt when no link can lie there.
std::optional<MessageLink> ReadMessageLink(TitledFile& file, DBP id);
// Writes all 18 bytes (inside an update).
void WriteMessageLink(TitledFile& file, DBP id, const MessageLink& link);

// Visits the links of the container's chain in order until `visit` gives
// false. False when the chain is damaged: a link that cannot lie where it
// is named, or more links than the file can hold (a loop).
bool ForEachLink(TitledFile& file, DBP container, const std::function<bool(DBP, const MessageLink&)>& visit);

// The entry of message `number` of a board; nullopt when its block was
// never made.
std::optional<BoardEntry> ReadBoardEntry(TitledFile& file, DBP board, std::uint32_t number);

}  // namespace po
