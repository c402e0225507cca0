#pragma once
// The post office's password policy: the profile record of type 2 in
// dirvault (18 bytes). A dirvault without one has every field 0.
//
//   0  not used by the engine
//   2  policy flags: 0x0002 new passwords are typed masked and twice;
//      0x0004 passwords set by the post-office log-in expire at once
//   4  minimum password length minus 1, signed; -1 (0xFFFF): no password
//      is required
//   6  password lifetime in days; 0: passwords never expire
//   8  failed log-ins allowed before the mailbox is locked; 0: no limit
//  10  eight bytes not used by the engine

#include <array>
#include <cstddef>
#include <cstdint>

namespace po {

struct LoginPolicy {
  static constexpr std::size_t kSize = 18;
  static constexpr std::uint16_t kFlagTypedTwice = 0x0002;
  static constexpr std::uint16_t kFlagExpireAdminSet = 0x0004;
  static constexpr std::int16_t kNoPasswordRequired = -1;

  std::uint16_t flags = 0;
  std::int16_t min_length_less_one = 0;
  std::uint16_t lifetime_days = 0;
  std::uint16_t allowed_failures = 0;
  // The 18 bytes as read, so that a rewrite keeps what the engine does not
  // interpret.
  std::array<std::uint8_t, kSize> raw{};

  static LoginPolicy Decode(const std::uint8_t* bytes);
  void Encode(std::uint8_t* bytes) const;

  bool RequiresPassword() const { return min_length_less_one != kNoPasswordRequired; }
  // The shortest password allowed: the stored word plus 1 (0 for -1).
  int MinimumLength() const { return min_length_less_one + 1; }
  // A password of `length` characters is too short when the length is not
  // greater than the stored word (so -1 never finds one short).
  bool TooShort(std::size_t length) const {
    return static_cast<long>(length) <= static_cast<long>(min_length_less_one);
  }
};

}  // namespace po
