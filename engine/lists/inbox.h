#pragma once
// The cursor over a user's inbox (object type 130): the one record that
// hangs from header 18 of the mailbox file. A record created through it
// joins the folders' chain, and is counted with the folders.

#include <memory>

#include "engine/lists/folder.h"

namespace po {

class Inbox : public Folder {
 public:
  // Positioned on the inbox record. With no file given the session's
  // mailbox file is used.
  explicit Inbox(Session* session, std::unique_ptr<TitledFile> file = nullptr);
};

}  // namespace po
