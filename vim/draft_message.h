#pragma once
// The message handles of the VIM layer. A MessageHandle holds one engine
// message (a new one, or a stored one opened by its reference) with its
// recipient and item lists, opened on first use. A DraftMessage is a new
// message the application composes: header attributes, recipients and
// items go into it until it is sent (derived_drafts.h) or closed.
//
// A handle's close (Close) does what reaches the engine: a draft flagged
// to be kept is saved, and the engine objects are closed, which gives
// back what a composed message borrowed from stored ones (a forward's
// source). Destroying a handle only lets go of its objects and writes
// nothing, so a draft let go without its close (or while a fatal engine
// error unwinds) leaves no half-made record behind; what it borrowed stays
// borrowed, and no stored message is lost.

#include <cstdint>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "vim/message_reference.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_session.h"
#include "vim/vim_status.h"

namespace po::vim {

class MessageHandle : public VimObject {
 public:
  // A new message of the session; construction status 8 when the engine
  // gives none.
  explicit MessageHandle(VimSession* session);
  // The stored message `reference` names (its id, and its folder id: 0
  // for the inbox); construction status as OpenMessageByReference.
  MessageHandle(VimSession* session, const VimRef& reference);
  // Lets go of the engine objects that Close did not close.
  ~MessageHandle() override;

  // Closes the item list, the recipient list and the message.
  void Close() override;

  VimSession* OwningSession() const override { return session_; }
  int Kind() const override { return handle_kind::kMessage; }

  // Not 0: the handle is unusable and its maker answers this status.
  VimStatus construction_status() const { return construction_status_; }
  VimSession* session() const { return session_; }
  Session* engine_session() const { return session_->engine_session(); }
  // The engine message; null when there is none.
  EngineObject* message() const { return opened_.message.get(); }
  // The message's recipient address list and item list, opened under the
  // message on first use; null when there is no message or the list
  // cannot be opened.
  EngineObject* Recipients();
  EngineObject* Items();
  // The item list when it has been opened, else null.
  EngineObject* open_items() const { return items_.get(); }

 protected:
  // A handle of the session without an engine message yet (set_message
  // gives it one).
  struct WithoutMessage {};
  MessageHandle(VimSession* session, WithoutMessage) : session_(session) {}
  void set_message(OwnedObject message) { opened_.message = std::move(message); }
  void set_construction_status(VimStatus status) { construction_status_ = status; }

 private:
  // Lets go of the object without the engine's close.
  static void LetGo(OwnedObject* object);

  VimSession* session_;
  MessageByReference opened_;
  OwnedObject recipients_;
  OwnedObject items_;
  VimStatus construction_status_ = 0;
};

class DraftMessage : public MessageHandle {
 public:
  // A new message with an empty subject; on a session opened as a post
  // office its author is the administrator (AdministratorName), written
  // from the post office the session's own author names.
  explicit DraftMessage(VimSession* session);

  int Kind() const override { return handle_kind::kDraft; }
  bool DerivesFrom(int kind) const override { return kind == handle_kind::kMessage || kind == handle_kind::kObject; }
  // Saves the draft when it is flagged to be kept, then closes it.
  void Close() override;

  // When the flags word has the saved-draft bit, saves the draft into
  // "Drafts" (once: a later close saves nothing more). The save's status;
  // 0 when there was nothing to save.
  VimStatus SaveIfFlagged();
  // The draft was sent: its close saves nothing.
  void MarkSent() { saved_ = true; }

  // Sets VIM header attribute `selector` from the caller's `value` of
  // `size` bytes, of which nothing beyond `size` is read and nothing is
  // written: 19 the date and 34 the author (sessions opened as a post
  // office only, else 16), 23 the saved-draft flag, 71 the priority, 79
  // the return receipt, 81 the copy to the message log, 91 the subject (a
  // text that ends within `size`; its first 60 characters are kept). 5 for
  // a value too short for its selector or out of range, 16 for a selector
  // this system does not offer, 12 for an unknown one.
  VimStatus SetHeaderAttribute(std::uint32_t selector, const void* value, std::uint16_t size);

  // Adds the entity `name` as a recipient of `recipient_class` (97 To, 10
  // Cc, 9 Bcc; 263 to 265, their copies that reach no mailbox, on a
  // session opened as a post office only). Entity types: 26 a user, 38 a
  // mailing list, 101 any, 256 a folder and 276 a bulletin board (both
  // with class 97 only). `post_office`, when given, is the directory entry
  // through which `name` is reached; `book` narrows the search to
  // "Directory", "Public Mailing Lists" or "Private Mailing Lists". Texts
  // are in the application's character set. 15 when nothing of that name
  // is found (nothing is added).
  VimStatus AddRecipient(std::uint32_t recipient_class, std::uint32_t entity_type, const char* name,
                         const char* post_office, const char* book);

 protected:
  explicit DraftMessage(VimSession* session, WithoutMessage tag) : MessageHandle(session, tag) {}
  // On a session opened as a post office: the author becomes
  // AdministratorName, written from the post office the author read
  // before names. 0 on any other session.
  VimStatus TakeAdministratorAsAuthor();

 private:
  VimStatus SetDate(const void* value, std::uint16_t size);
  VimStatus SetSavedDraftFlag(const void* value, std::uint16_t size);
  VimStatus SetAuthor(const void* value, std::uint16_t size);
  VimStatus SetPriority(const void* value, std::uint16_t size);
  VimStatus SetWord(AttributeCode code, const void* value, std::uint16_t size);
  VimStatus SetSubject(const void* value, std::uint16_t size);
  // Writes the author name and, when not empty, its post office.
  VimStatus WriteAuthor(const char* name, const char* post_office);

  VimStatus AddFolderOrBoard(ObjectType list_type, const char* name);
  // Searches the list of `type` for `name` and adds what it finds with
  // `address_kind`: 0 added, 15 not there, 8 no list, else the add's
  // status.
  VimStatus AddFoundIn(ObjectType type, const char* name, std::uint32_t address_kind, bool with_name);
  VimStatus AddFromLists(std::uint32_t entity_type, const char* name, std::uint32_t address_kind, ObjectType book);

  bool saved_ = false;
};

}  // namespace po::vim
