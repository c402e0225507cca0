/*
 * Sets up Folder's shared code for the inbox and selects its record.
 */
#include "engine/lists/inbox.h"

namespace po {

Inbox::Inbox(Session* session, std::unique_ptr<TitledFile> file)
    : Folder(session, std::move(file), false, kind::kInbox, titled_chain::kInbox, titled_chain::kFolders) {
  First();
}

}  // namespace po
