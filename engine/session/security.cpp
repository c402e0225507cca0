/*
 * Answers password-policy queries by reading the policy from dirvault on each accepted
 * GetAttribute call and returning one 16-bit value chosen by the attribute number.
 */
#include "engine/session/security.h"

#include "engine/base/attribute_buffer.h"
#include "engine/session/login_policy.h"
#include "engine/files/page_table.h"
#include "engine/session/profile.h"
#include "engine/session/session.h"
#include "engine/files/user_pt.h"

namespace po {
namespace {

constexpr std::uint32_t kSecurityKind = 0x3000;

}  // namespace

// The table pointer is taken once: an object made while the post office is closed keeps null and
// answers null even after a later opening.
Security::Security(Session* session) : EngineObject(session), dirvault_(session->post_office_table()) {
  kind_ = kind::kSecurity;
  file_ = dirvault_;
}

void* Security::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if (AttributeKind(code) != kSecurityKind || dirvault_ == nullptr) return nullptr;
  LoginPolicy policy = ReadLoginPolicy(*dirvault_);
  std::uint16_t value = 0;
  switch (AttributeNumber(code)) {
    case 1: value = (policy.flags & LoginPolicy::kFlagTypedTwice) == 0 ? 1 : 0; break;
    // The masked bit is returned unshifted: flags 0x0006 give 4 here and 0 for number 1.
    case 2: value = policy.flags & LoginPolicy::kFlagExpireAdminSet; break;
    case 4: value = static_cast<std::uint16_t>(policy.MinimumLength()); break;
    case 8: value = policy.lifetime_days; break;
    case 16: value = policy.allowed_failures; break;
    default: return nullptr;
  }
  return AnswerWord(buffer, size, value);
}

}  // namespace po
