/*
 * Converts the password policy between its 18 stored bytes and named fields. Decode keeps a raw
 * copy, and Encode lays the fields over it.
 */
#include "engine/session/login_policy.h"

#include <algorithm>

#include "engine/base/byte_order.h"

namespace po {
namespace {

constexpr std::size_t kFlags = 2;
constexpr std::size_t kMinLength = 4;
constexpr std::size_t kLifetime = 6;
constexpr std::size_t kAllowedFailures = 8;

}  // namespace

LoginPolicy LoginPolicy::Decode(const std::uint8_t* bytes) {
  LoginPolicy p;
  std::copy_n(bytes, kSize, p.raw.begin());
  p.flags = LoadLe16(bytes + kFlags);
  // The cast turns a stored 0xFFFF into -1, the value that RequiresPassword compares with.
  p.min_length_less_one = static_cast<std::int16_t>(LoadLe16(bytes + kMinLength));
  p.lifetime_days = LoadLe16(bytes + kLifetime);
  p.allowed_failures = LoadLe16(bytes + kAllowedFailures);
  return p;
}

void LoginPolicy::Encode(std::uint8_t* bytes) const {
  // The raw bytes must go first; copied last, they would overwrite changed fields with their old
  // values.
  std::copy(raw.begin(), raw.end(), bytes);
  StoreLe16(bytes + kFlags, flags);
  StoreLe16(bytes + kMinLength, static_cast<std::uint16_t>(min_length_less_one));
  StoreLe16(bytes + kLifetime, lifetime_days);
  StoreLe16(bytes + kAllowedFailures, allowed_failures);
}

}  // namespace po
