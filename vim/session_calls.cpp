// The VIM library's general and session calls: initialisation, the
// capability and default queries, opening and closing sessions, the
// entity name, the status texts and the session attributes.

#include <cstring>
#include <memory>
#include <optional>

#include "engine/base/engine_profile.h"
#include "engine/flat/owned_object.h"
#include "vim/call_frame.h"
#include "vim/capabilities.h"
#include "vim/charset.h"
#include "vim/configured_names.h"
#include "vim/engine_wrappers.h"
#include "vim/library_state.h"
#include "vim/message_reference.h"
#include "vim/message_resources.h"
#include "vim/vim.h"
#include "vim/vim_session.h"

namespace po::vim {
namespace {

constexpr std::uint32_t kVimVersion = 100;
constexpr AttributeCode kEntryName = MakeAttribute(kAttrText, 3);
constexpr AttributeCode kLocationLetter = MakeAttribute(kAttrWord, 19);

VimStatus Status(std::uint16_t code, EngineError engine_code = 0) { return MakeVimStatus(code, engine_code); }

VimSession* AsSession(const CallContext& context) {
  return static_cast<VimSession*>(context.Accept(handle_kind::kSession));
}

VimStatus InitializeLibrary() {
  SetEngineProfile(EngineProfile::kVim);
  // The machine's character set is needed by every later call, whatever
  // becomes of the resource file.
  SetMachineCharset(GetMachineCharset());
  const VimStatus loaded = LoadMessageResources(kResourceFileName);
  SetStatusTextsLoaded(loaded == 0);
  LoadConfiguredNames();
  if (loaded != 0) return loaded;
  if (MachineCharset() != kCharset437 && MachineCharset() != kCharset850) return Status(status::kFailure);
  if (!IsEngineReady()) return Status(status::kFailure, err::kVersionMismatch);
  return Status(status::kSuccess);
}

// The checks both open calls make before they make a session.
VimStatus CheckOpenArguments(const char* path, const char* name, const char* password, std::uint32_t version,
                             const VimHandle* session) {
  if (session == nullptr) return Status(status::kBadArgument);
  if (version != kVimVersion) return Status(status::kUnsupportedVersion);
  if (path != nullptr && name != nullptr && password == nullptr) return Status(status::kPasswordRequired);
  if (path == nullptr || name == nullptr || password == nullptr) return Status(status::kArgumentsMissing);
  return Status(status::kSuccess);
}

// Logs out of a session that is not handed out, and lets it go.
void Discard(std::unique_ptr<VimSession> session) {
  if (session != nullptr) session->Close();
}

// True when `name` is a post office entry ('P') of the session's
// directory; nothing when the directory cannot be opened.
std::optional<bool> IsPostOfficeEntry(Session* engine, const char* name) {
  OwnedObject directory(OpenObject(engine, nullptr, object_type::kDirectory));
  if (directory == nullptr) return std::nullopt;
  std::uint16_t letter = 0;
  const bool found = FindEntryTranslated(directory.get(), kEntryName, name, find_mode::kExact) != 0 &&
                     GetAttribute(directory.get(), kLocationLetter, &letter, sizeof letter) == err::kOk;
  return found && letter == 'P';
}

// Both open calls: the session is handed out only with status 0; one
// refused (or interrupted by a fatal engine error) is released.
VimStatus OpenSession(const char* path, const char* name, const char* password, std::uint32_t version,
                      std::uint32_t character_set, VimHandle* out, bool as_post_office) {
  VimStatus checked = CheckOpenArguments(path, name, password, version, out);
  if (checked != 0) return checked;
  std::unique_ptr<VimSession> session = VimSession::Make(path, character_set, as_post_office);
  if (session == nullptr) return Status(status::kOutOfMemory);
  VimStatus logged_in = session->LogIn(name, password);
  if (logged_in != 0) {
    Discard(std::move(session));
    return logged_in;
  }
  if (as_post_office) {
    std::optional<bool> post_office = IsPostOfficeEntry(session->engine_session(), name);
    if (!post_office || !*post_office) {
      Discard(std::move(session));
      return Status(!post_office ? status::kOutOfMemory : status::kNameNotFound);
    }
  }
  const VimHandle handle = Handles().Add(std::move(session), VIM_NO_HANDLE);
  // A session the list has no room for still works; it never becomes the
  // default.
  OpenSessions().Add(handle);
  *out = handle;
  return Status(status::kSuccess);
}

// Copies `text` (none: the empty text) into a caller's buffer of `size`
// bytes: at most size - 1 bytes, then zeros to the end; nothing for 0.
void CopyText(const char* text, std::uint16_t size, char* buffer) {
  if (buffer == nullptr || size == 0) return;
  if (text == nullptr) text = "";
  const std::size_t length = strnlen(text, size - 1u);
  std::memcpy(buffer, text, length);
  std::memset(buffer + length, 0, size - length);
}

const char* StatusCodeText(std::uint16_t code) {
  return code <= status::kLastCode ? GetResourceText(code) : nullptr;
}

const char* EngineCodeText(EngineError code) {
  constexpr EngineError kLowestEngineCode = err::kVersionMismatch;
  return code <= 0 && code >= kLowestEngineCode ? GetResourceTextById(0x1000u + static_cast<std::uint32_t>(code))
                                                : nullptr;
}

}  // namespace

// The entry points keep C linkage: each is the function vim/vim.h
// declares.
extern "C" {

VimStatus VIMInitialize(void) {
  MarkLibraryInitialised();
  return RunEntry({}, [](const CallContext&) { return InitializeLibrary(); });
}

VimStatus VIMTerminate(void) {
  return RunEntry({}, [](const CallContext&) {
    if (StatusTextsLoaded()) {
      FreeMessageResources();
      SetStatusTextsLoaded(false);
    }
    return Status(status::kSuccess);
  });
}

VimStatus VIMQueryCapability(uint32_t selector, uint16_t buffer_size, void* buffer) {
  return RunEntry({}, [&](const CallContext&) {
    if (buffer == nullptr) return Status(status::kBadArgument);
    return QueryCapability(selector, buffer_size, buffer);
  });
}

VimStatus VIMGetDefaultSessionInfo(uint16_t path_size, char* path, uint16_t name_size, char* name) {
  return RunEntry({}, [&](const CallContext&) {
    if (path == nullptr || name == nullptr) return Status(status::kBadArgument);
    if (path_size == 0 || name_size == 0) return Status(status::kBufferTooSmall);
    path[0] = 0;
    name[0] = 0;
    return Status(status::kSuccess);
  });
}

VimStatus VIMOpenSession(const char* path, const char* name, const char* password, uint32_t version,
                         uint32_t character_set, VimHandle* session) {
  return RunEntry({.new_handle = session}, [&](const CallContext&) {
    return OpenSession(path, name, password, version, character_set, session, false);
  });
}

VimStatus VIMOpenSessionAsPostOffice(const char* path, const char* name, const char* password, uint32_t version,
                                     uint32_t character_set, VimHandle* session) {
  return RunEntry({.new_handle = session}, [&](const CallContext&) {
    return OpenSession(path, name, password, version, character_set, session, true);
  });
}

VimStatus VIMGetEntityName(VimHandle session, VimAddress* entity) {
  return RunEntry({.handle = session}, [&](const CallContext& context) {
    if (entity == nullptr) return Status(status::kBadArgument);
    VimSession* named = AsSession(context);
    if (session != VIM_NO_HANDLE && named == nullptr) return Status(status::kInvalidHandle);
    if (named == nullptr) {
      named = static_cast<VimSession*>(Handles().Find(OpenSessions().Default()));
      if (named == nullptr) return Status(status::kNoSession);
      // The default session is entered as a given one would be.
      VimStatus entered = EnterSession(*named);
      if (entered != 0) return entered;
    }
    return named->GetEntityNameRecord(entity);
  });
}

VimStatus VIMCloseSession(VimHandle session) {
  return RunEntry({.handle = session}, [&](const CallContext& context) {
    if (AsSession(context) == nullptr) return Status(status::kInvalidHandle);
    Handles().CloseMadeUnder(session);
    OpenSessions().Remove(session);
    Handles().Close(session);
    return Status(status::kSuccess);
  });
}

VimStatus VIMStatusText(VimStatus value, uint16_t text_size, char* text, uint16_t extended_size,
                        char* extended_text) {
  return RunEntry({}, [&](const CallContext&) {
    if (!StatusTextsLoaded()) return Status(status::kFailure);
    CopyText(StatusCodeText(VimStatusCode(value)), text_size, text);
    CopyText(EngineCodeText(VimEngineCode(value)), extended_size, extended_text);
    return Status(status::kSuccess);
  });
}

VimStatus VIMGetSessionAttributes(VimHandle session, uint16_t count, VimAttrDesc* attributes) {
  return RunEntry({.handle = session}, [&](const CallContext& context) {
    if (count > 0 && attributes == nullptr) return Status(status::kBadArgument);
    VimSession* named = AsSession(context);
    if (named == nullptr) return Status(status::kInvalidHandle);
    return named->GetAdministratorRecord(count, attributes);
  });
}

VimStatus VIMSetSessionAttributes(VimHandle session, uint16_t count, const VimAttrDesc* attributes) {
  return RunEntry({.handle = session}, [&](const CallContext& context) {
    if (count > 0 && attributes == nullptr) return Status(status::kBadArgument);
    VimSession* named = AsSession(context);
    if (named == nullptr) return Status(status::kInvalidHandle);
    return named->ChangeSessionPassword(count, attributes);
  });
}

}  // extern "C"

}  // namespace po::vim
