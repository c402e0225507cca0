#pragma once
// The 38-byte directory entry of dirvault, its flags and the location letter
// derived from them. Entries form a chain in name order; every entry has a
// user number, which for a local user also names the mailbox file.
//
//   0  next entry in name order (0 for the last)
//   4  name length: the stored name's bytes, its zero bytes included (16-bit)
//   6  the stored name
//  10  user number
//  14  DateStamp of the last log-in (0 for none)
//  18  TimeStamp of the last log-in
//  22  comment length with its zero, 0 for none (16-bit)
//  24  the comment text, 0 for none
//  28  EntryFlags (16-bit)
//  30  the entry's LocationRecord, 0 for none
//  34  previous entry; 10 (the header's first-entry field) for the first

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/base/date_time.h"
#include "engine/base/dbp.h"

namespace po {

namespace entry_flag {
inline constexpr std::uint16_t kRemote = 0x0001;          // not a local user of this post office
inline constexpr std::uint16_t kPostOffice = 0x0002;
inline constexpr std::uint16_t kHasLocation = 0x0004;     // a location record with an address or link
inline constexpr std::uint16_t kViaHub = 0x0008;          // reached through a hub post office
inline constexpr std::uint16_t kPathAddress = 0x0010;
inline constexpr std::uint16_t kAlias = 0x0040;
inline constexpr std::uint16_t kLinkedTo = 0x0080;        // another entry links to this one
inline constexpr std::uint16_t kOwnExchange = 0x0100;     // own directory-exchange setting
inline constexpr std::uint16_t kDeleted = 0x2000;
inline constexpr std::uint16_t kMailboxKept = 0x4000;
inline constexpr std::uint16_t kNoMailbox = 0x8000;
}  // namespace entry_flag

// The DBP of dirvault's first-entry header field: the first entry's
// previous link names it.
inline constexpr DBP kDirectoryHeadLink = 10;

struct DirectoryEntry {
  static constexpr std::size_t kSize = 38;

  DBP next = 0;
  std::uint16_t name_length = 0;
  DBP name = 0;
  std::int32_t user_number = 0;
  DateStamp login_date;
  TimeStamp login_time;
  std::uint16_t comment_length = 0;
  DBP comment = 0;
  std::uint16_t flags = 0;
  DBP location = 0;
  DBP previous = 0;

  static DirectoryEntry Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;

  bool IsLocal() const { return (flags & entry_flag::kRemote) == 0; }
  bool IsPostOffice() const { return (flags & entry_flag::kPostOffice) != 0; }
  // A local user or a post office: the entries that may log in.
  bool MayLogIn() const { return IsLocal() || IsPostOffice(); }
};

// 'L' local; 'P' post office, 'p' one reached through a hub; 'r' a remote
// user reached through a hub; 'a' alias; 'R' other remote entries.
char LocationLetter(std::uint16_t flags);

}  // namespace po
