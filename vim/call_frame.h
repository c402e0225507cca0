#pragma once
// The frame every VIM entry point runs its work in. In order: an out
// argument for a new handle is set to no handle; an uninitialised library
// answers 1; a handle whose session is no longer usable answers 2 with
// -22; the call's character set becomes the handle's session's (17 without
// one). The work then runs under the recovery point: a fatal engine error
// answers 2 with its engine code, an allocation failure 8, anything else
// thrown 1, so that nothing thrown reaches the C caller.

#include <new>

#include "engine/base/engine_error.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_session.h"
#include "vim/vim_status.h"

namespace po::vim {

struct EntryArguments {
  // The handle the entry works on, when it takes one.
  VimHandle handle = VIM_NO_HANDLE;
  // Where an open or create call hands its new handle back, when it does.
  VimHandle* new_handle = nullptr;
};

// What the frame found for the entry's handle.
class CallContext {
 public:
  explicit CallContext(VimHandle handle);

  VimHandle handle() const { return handle_; }
  // The handle's object and its session; null for no handle and for a
  // closed, forged or stale one.
  VimObject* object() const { return object_; }
  VimSession* session() const { return session_; }
  // The object when it is of `kind` or derives from it, else null.
  VimObject* Accept(int kind) const { return object_ != nullptr && object_->Accepts(kind) ? object_ : nullptr; }

 private:
  VimHandle handle_;
  VimObject* object_;
  VimSession* session_;
};

// Starts a call on a session: 2 with -22 when its engine session is no
// longer usable, else 0 with the call's character set made the session's.
// The frame does it for the entry's handle; an entry that picks a session
// itself (the default session) does it for that one.
VimStatus EnterSession(const VimSession& session);

// The steps of the frame before the work: 0 when the work may run.
VimStatus BeginEntry(const EntryArguments& arguments, const CallContext& context);
// The status of what the work threw.
VimStatus StatusOfThrown(const FatalEngineError& e);
VimStatus StatusOfThrown(const std::bad_alloc&);
VimStatus StatusOfUnknownThrown();

// Runs `work(context)` (which answers a VimStatus) in the frame.
template <typename Work>
VimStatus RunEntry(const EntryArguments& arguments, Work&& work) noexcept {
  try {
    CallContext context(arguments.handle);
    VimStatus begun = BeginEntry(arguments, context);
    if (begun != 0) return begun;
    return work(context);
  } catch (const FatalEngineError& e) {
    return StatusOfThrown(e);
  } catch (const std::bad_alloc& e) {
    return StatusOfThrown(e);
  } catch (...) {
    return StatusOfUnknownThrown();
  }
}

}  // namespace po::vim
