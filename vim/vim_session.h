#pragma once
// A VIM session: the handle of one log-in to one post office, bound to
// one engine session that it owns. The character set the application
// opened it with is the one every call on it translates texts from; the
// post-office flag says it was opened as a post office entry (its drafts
// are the administrator's), which is not the same as a log-in under the
// post office's own name (log-in state 3).

#include <cstdint>
#include <memory>

#include "engine/flat/flat_api.h"
#include "engine/session/login_state.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_status.h"

namespace po::vim {

// The callback every session of the layer installs in its engine session:
// the engine calls it before its fatal stop, and it hands the code to the
// VIM call in progress (as FatalEngineError), which answers status 2 with
// it. It never returns to the engine.
[[noreturn]] void ErrorCallback(std::int16_t code, std::int16_t, std::int16_t, std::int16_t);

class VimSession final : public VimObject {
 public:
  // A session on the post office directory `path`: the engine gets the
  // layer's client identity (ClientName, version 0), the engine session is
  // created with the error callback and the client stamp (1000, 100, 0).
  // Opens no file. Null when there is no memory for the object; an engine
  // session that cannot be had leaves it without one (log-in answers 8).
  static std::unique_ptr<VimSession> Make(const char* path, std::uint32_t charset, bool post_office_flag);
  // Deletes the engine session; a session still logged in has its files
  // closed without writing (Close logs out properly).
  ~VimSession() override;

  // Logs out.
  void Close() override;
  VimSession* OwningSession() const override { return const_cast<VimSession*>(this); }
  int Kind() const override { return handle_kind::kSession; }

  Session* engine_session() const { return engine_.get(); }
  std::uint32_t charset() const { return charset_; }
  bool post_office_flag() const { return post_office_flag_; }
  bool usable() const { return IsSessionUsable(engine_.get()) != 0; }
  bool post_office_login() const { return GetLoginState(engine_.get()) == login_state::kPostOffice; }

  // Logs in with the name and password (in the application's character
  // set): 9 with -51 when the engine's API level is not one the layer
  // speaks, 8 without an engine session, 12 for a character set other than
  // 17 and 18 (both drop the engine session), else the engine's log-in
  // result, mapped. The call's character set becomes the session's.
  VimStatus LogIn(const char* name, const char* password);
  // The logged-in entity's name: the post office's own name under a
  // post-office log-in, else the author a new message would carry.
  VimStatus GetEntityNameRecord(VimAddress* record);
  // Fills each descriptor (item 2, room for a VimAddress) with the post
  // office's administrator.
  VimStatus GetAdministratorRecord(std::uint16_t count, const VimAttrDesc* descriptors);
  // Item 275 of the first descriptor sets the log-in password: a text that
  // ends within the descriptor's size, at most 65 bytes with its zero.
  VimStatus ChangeSessionPassword(std::uint16_t count, const VimAttrDesc* descriptor);

 private:
  struct SessionDeleter {
    void operator()(Session* session) const { DeleteSession(session); }
  };

  VimSession(std::uint32_t charset, bool post_office_flag) : charset_(charset), post_office_flag_(post_office_flag) {}

  std::unique_ptr<Session, SessionDeleter> engine_;
  std::uint32_t charset_;
  bool post_office_flag_;
};

}  // namespace po::vim
