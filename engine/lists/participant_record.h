#pragma once
// The 20-byte participant record of a mailing list or bulletin board, in
// the file of the list. The participants of a list form a chain in name
// order that hangs from the list's titled record (+12), whose word at +10
// counts them; the first participant's back link names that field.
//
//   0  next participant (0 for the last)
//   4  user number of the participant's directory entry
//   8  not used (0 when the engine writes the record)
//  10  back link: the previous participant, or the list's field (+12)
//  14  name length with its zero bytes (16-bit)
//  16  the name text: the last-first form with one zero (older records may
//      hold the two-part stored form, "last\0first\0")

#include <cstddef>
#include <cstdint>

#include "engine/base/dbp.h"

namespace po {

namespace participant_field {
inline constexpr std::uint32_t kNext = 0;
inline constexpr std::uint32_t kUserNumber = 4;
inline constexpr std::uint32_t kBack = 10;
inline constexpr std::uint32_t kNameLength = 14;
inline constexpr std::uint32_t kName = 16;
}  // namespace participant_field

struct ParticipantRecord {
  static constexpr std::size_t kSize = 20;

  DBP next = 0;
  std::uint32_t user_number = 0;
  DBP back = 0;
  std::uint16_t name_length = 0;
  DBP name = 0;

  static ParticipantRecord Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;
};

}  // namespace po
