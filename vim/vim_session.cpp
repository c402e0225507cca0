/*
 * Carries one VIM session from creation to logout on top of an engine session it owns. Make builds
 * the object and hooks up the engine's error callback, LogIn must then succeed before the name,
 * administrator and password calls have a logged-in engine session to work with, and Close logs
 * out. Engine results come back as VIM statuses, while fatal engine errors travel as exceptions.
 */
#include "vim/vim_session.h"

#include <cstring>
#include <new>

#include "engine/flat/owned_object.h"
#include "vim/charset.h"
#include "vim/configured_names.h"
#include "vim/engine_wrappers.h"
#include "vim/message_reference.h"

namespace po::vim {
namespace {

constexpr std::uint32_t kAddressKind = 11;
constexpr AttributeCode kAuthorText = MakeAttribute(kAttrText, 2);
constexpr std::uint32_t kAdministratorItem = 2;
constexpr std::uint32_t kPasswordItem = 275;
// The longest password value: 64 characters and the zero.
constexpr std::uint32_t kLargestPasswordValue = 65;

VimAddress EmptyAddress() {
  VimAddress record{};
  record.kind = kAddressKind;
  return record;
}

}  // namespace

// Throwing keeps control from returning to the engine code that reported the error; a caller
// further up must catch the exception.
void ErrorCallback(std::int16_t code, std::int16_t, std::int16_t, std::int16_t) { throw FatalEngineError(code); }

// Null means only that the session object itself could not be allocated. When the engine session
// cannot be created, the object is still returned with engine_ empty, and LogIn turns that into a
// status.
std::unique_ptr<VimSession> VimSession::Make(const char* path, std::uint32_t charset, bool post_office_flag) {
  std::unique_ptr<VimSession> session(new (std::nothrow) VimSession(charset, post_office_flag));
  if (session == nullptr) return nullptr;
  SetClientIdentity(ConfiguredNameText(ConfiguredName::kClient), 0);
  session->engine_.reset(CreateSession(path));
  if (session->engine_ != nullptr) {
    SetErrorCallback(session->engine_.get(), ErrorCallback);
    SetClientStamp(session->engine_.get(), 1000, 100, 0);
  }
  return session;
}

VimSession::~VimSession() = default;

void VimSession::Close() { LogoutSession(engine_.get()); }

VimStatus VimSession::LogIn(const char* name, const char* password) {
  // Tested before engine_ so that an engine that is not ready is answered as a version mismatch,
  // not as lack of memory.
  if (!IsEngineReady()) {
    engine_.reset();
    return MakeVimStatus(status::kInvalidConfiguration, err::kVersionMismatch);
  }
  if (engine_ == nullptr) return MakeVimStatus(status::kOutOfMemory);
  if (charset_ != kCharset437 && charset_ != kCharset850) {
    engine_.reset();
    return MakeVimStatus(status::kUnknownSelector);
  }
  // Selected before the login because the name and password passed on are in the caller's
  // character set.
  SetCurrentCharset(static_cast<std::int32_t>(charset_));
  return MapEngineStatus(LoginSessionTranslated(engine_.get(), name, password));
}

VimStatus VimSession::GetEntityNameRecord(VimAddress* record) {
  // Filled locally and copied out at the end, so a failure leaves the caller's record untouched.
  VimAddress name = EmptyAddress();
  if (post_office_login()) {
    if (GetPostOfficeNameTranslated(engine_.get(), name.address, sizeof name.address) == 0) {
      return MakeVimStatus(status::kFailure);
    }
  } else {
    OwnedObject message(OpenObject(engine_.get(), nullptr, object_type::kMessages));
    if (message == nullptr) return MakeVimStatus(status::kOutOfMemory);
    EngineError result = GetAttributeTranslated(message.get(), kAuthorText, name.address, sizeof name.address);
    if (result != err::kOk) return MapEngineStatus(result);
  }
  name.address[sizeof name.address - 1] = 0;
  *record = name;
  return MakeVimStatus(status::kSuccess);
}

// Descriptors are served in order and the first bad one ends the call; buffers filled before it
// keep their values.
VimStatus VimSession::GetAdministratorRecord(std::uint16_t count, const VimAttrDesc* descriptors) {
  for (std::uint16_t i = 0; i < count; ++i) {
    const VimAttrDesc& descriptor = descriptors[i];
    if (descriptor.selector != kAdministratorItem) return MakeVimStatus(status::kNotSupported);
    if (descriptor.size < sizeof(VimAddress)) return MakeVimStatus(status::kBufferTooSmall);
    if (descriptor.buffer == nullptr) return MakeVimStatus(status::kBadArgument);
    VimAddress administrator = EmptyAddress();
    if (GetAdministratorNameTranslated(engine_.get(), administrator.address, sizeof administrator.address) == 0) {
      return MakeVimStatus(status::kFailure);
    }
    std::memcpy(descriptor.buffer, &administrator, sizeof administrator);
  }
  return MakeVimStatus(status::kSuccess);
}

VimStatus VimSession::ChangeSessionPassword(std::uint16_t count, const VimAttrDesc* descriptor) {
  if (count == 0) return MakeVimStatus(status::kSuccess);
  if (descriptor->selector != kPasswordItem) return MakeVimStatus(status::kNotSupported);
  if (descriptor->size > kLargestPasswordValue || descriptor->buffer == nullptr) {
    return MakeVimStatus(status::kBadArgument);
  }
  const char* password = static_cast<const char*>(descriptor->buffer);
  // The text must end inside the value the caller described.
  if (strnlen(password, descriptor->size) == descriptor->size) return MakeVimStatus(status::kBadArgument);
  if (post_office_login()) return MakeVimStatus(status::kInvalidHandle, err::kPermissionDenied);
  return MapEngineStatus(ChangeUserPasswordTranslated(engine_.get(), password));
}

}  // namespace po::vim
