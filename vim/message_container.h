#pragma once
// The message container: the user's inbox and folders as the VIM layer
// shows them. It enumerates messages (with selection filters) and folders,
// marks messages read, removes, copies and moves them, and tells whether
// new mail came. It keeps the inbox and its message list open for the
// new-mail check, and the last message an enumeration returned, between
// calls.

#include <cstdint>

#include "engine/flat/owned_object.h"
#include "vim/vim.h"
#include "vim/vim_object.h"
#include "vim/vim_session.h"

namespace po::vim {

class MessageContainer final : public VimObject {
 public:
  // Runs the new-mail check once (its flag is kept for the first query);
  // construction_status() is its status.
  explicit MessageContainer(VimSession* session);
  // The message list goes before the inbox it stands on.
  ~MessageContainer() override;

  VimSession* OwningSession() const override { return session_; }
  int Kind() const override { return handle_kind::kContainer; }
  VimStatus construction_status() const { return construction_status_; }

  VimStatus EnumerateMessages(VimRef* position, std::int32_t skip_count, std::uint16_t descriptor_count,
                              const VimAttrDesc* descriptors, std::uint16_t* entry_count, std::uint32_t selector,
                              const void* selector_value, std::uint32_t flags, std::uint16_t* more);
  VimStatus EnumerateFolderNames(std::uint32_t* position, std::int32_t skip_count, std::uint16_t element_size,
                                 void* elements, std::uint16_t* entry_count, std::uint16_t* more);
  VimStatus MarkMessageRead(const VimRef& reference);
  // With a folder name, the reference must point into that folder (5).
  VimStatus RemoveMessage(const VimRef& reference, const char* folder_name);
  VimStatus CopyMessage(const VimRef& reference, const char* destination);
  VimStatus MoveMessageTo(const VimRef& reference, const char* destination);
  VimStatus CheckNewMail(std::uint16_t* flag);
  VimStatus GetUnreadCount(std::uint32_t* count);

 private:
  Session* engine() const { return session_->engine_session(); }
  VimStatus FileInto(const VimRef& reference, const char* destination, bool move);
  // True for the folders that stay when their last message goes.
  bool IsKeptFolder(std::uint32_t folder_id) const;

  std::uint32_t newest_seen_ = 0;
  std::uint32_t last_returned_ = 0;
  OwnedObject inbox_;
  OwnedObject inbox_messages_;
  VimSession* session_;
  std::uint16_t first_flag_ = 0;
  bool first_check_pending_ = false;
  VimStatus construction_status_ = 0;
};

}  // namespace po::vim
