/*
 * Prepares an entry call and maps exceptions to status codes. The context resolves the handle to
 * its object and session; BeginEntry then checks the library and the session and sets the current
 * character set.
 */
#include "vim/call_frame.h"

#include "vim/charset.h"
#include "vim/library_state.h"

namespace po::vim {

CallContext::CallContext(VimHandle handle)
    : handle_(handle), object_(Handles().Find(handle)), session_(object_ != nullptr ? object_->OwningSession() : nullptr) {}

VimStatus EnterSession(const VimSession& session) {
  if (!session.usable()) return MakeVimStatus(status::kFatal, err::kInvalidSession);
  SetCurrentCharset(static_cast<std::int32_t>(session.charset()));
  return MakeVimStatus(status::kSuccess);
}

VimStatus BeginEntry(const EntryArguments& arguments, const CallContext& context) {
  // Cleared before any check, so a call that fails here leaves no stale handle with the caller.
  if (arguments.new_handle != nullptr) *arguments.new_handle = VIM_NO_HANDLE;
  if (!LibraryInitialised()) return MakeVimStatus(status::kFailure);
  if (context.session() != nullptr) return EnterSession(*context.session());
  // Without a session there is no character set to take over, so 437 replaces whatever an earlier
  // call set.
  SetCurrentCharset(kCharset437);
  return MakeVimStatus(status::kSuccess);
}

VimStatus StatusOfThrown(const FatalEngineError& e) { return MakeVimStatus(status::kFatal, e.code()); }
VimStatus StatusOfThrown(const std::bad_alloc&) { return MakeVimStatus(status::kOutOfMemory); }
VimStatus StatusOfUnknownThrown() { return MakeVimStatus(status::kFailure); }

}  // namespace po::vim
