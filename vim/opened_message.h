#pragma once
// Messages the application opened to read them: a stored message of the
// inbox or a folder (by its reference), an attached message of an opened
// message, or the one message of a message file. What can be read of them:
// the header items, the recipients, the items as item records, and the
// whole message written to a message file.

#include <cstdint>

#include "engine/flat/flat_api.h"
#include "engine/flat/owned_object.h"
#include "vim/draft_message.h"
#include "vim/message_reference.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_session.h"
#include "vim/vim_status.h"

namespace po::vim {

class OpenedMessage : public MessageHandle {
 public:
  // The stored message `reference` names: construction status as
  // OpenMessageByReference.
  OpenedMessage(VimSession* session, const VimRef& reference);
  ~OpenedMessage() override;

  int Kind() const override { return handle_kind::kOpenedMessage; }
  bool DerivesFrom(int kind) const override { return kind == handle_kind::kMessage || kind == handle_kind::kObject; }

  const MessageSource& source() const { return source_; }
  // The object the header is read from, standing on the message: the
  // engine message (for an attached message, its author address list,
  // which reads the attached message's own record); null when there is
  // none.
  virtual EngineObject* HeaderObject();
  // 0, or for an attached message its place counted from the end of its
  // outer message's attached-message list.
  virtual std::uint16_t AttachedPosition() const { return 0; }

  VimStatus ReadOpenedMessageHeader(std::uint16_t count, const VimAttrDesc* descriptors);
  VimStatus EnumerateMessageItems(std::uint32_t item_class, VimRef* position, std::int32_t skip_count,
                                  VimItemRecord* records, std::uint16_t* entry_count, std::uint16_t* more);
  VimStatus EnumerateMessageRecipients(std::uint32_t recipient_class, VimRef* position, std::int32_t skip_count,
                                       std::uint16_t count, const VimAttrDesc* descriptors,
                                       std::uint16_t* entry_count, std::uint16_t* more);
  // Writes the message as a one-message archive file at `path`: into a new
  // file beside it, which then replaces it. 22 when that cannot be done;
  // the file at `path` is then as it was.
  VimStatus WriteMessageToFile(const char* path);


 protected:
  // A handle without an engine message yet (set_message gives it one).
  OpenedMessage(VimSession* session, WithoutMessage tag) : MessageHandle(session, tag) {}
  MessageSource source_;

 private:
  // The attached messages of the message itself.
  std::uint16_t CountAttached();
};

// An attached message of an opened message (which may itself be one).
class ReferencedMessage final : public OpenedMessage {
 public:
  // Construction status 5 when the outer message cannot be opened again
  // or has no attached message of that id.
  ReferencedMessage(OpenedMessage& outer, std::uint32_t attached_id);
  ~ReferencedMessage() override;
  // Closes the lists and the outer message, then the handle's own.
  void Close() override;

  int Kind() const override { return handle_kind::kReferencedMessage; }
  bool DerivesFrom(int kind) const override {
    return kind == handle_kind::kOpenedMessage || OpenedMessage::DerivesFrom(kind);
  }
  EngineObject* HeaderObject() override;
  std::uint16_t AttachedPosition() const override { return position_; }
  std::uint32_t attached_id() const { return attached_id_; }
  // The outer message's attached-message list, standing on this message.
  EngineObject* AttachedList();

 private:
  // The outer message stays open while its list is in use.
  MessageByReference outer_;
  OwnedObject attached_;
  OwnedObject view_;  // destroyed first
  std::uint32_t attached_id_;
  std::uint16_t position_ = 0;
};

// The one message of a message file, only read.
class FileMessage final : public OpenedMessage {
 public:
  // Construction status 22 when the path names no message file.
  FileMessage(VimSession* session, const char* path);

  int Kind() const override { return handle_kind::kFileMessage; }
  bool DerivesFrom(int kind) const override {
    return kind == handle_kind::kOpenedMessage || OpenedMessage::DerivesFrom(kind);
  }
};

}  // namespace po::vim
