/*
 * Collects one container's messages by following their link chain in the mailbox file and appends
 * them behind the container's own entry. The walk fills a separate list first, so an empty folder
 * adds nothing and the order can still be turned round before the append. Room is counted from
 * what the list already holds.
 */
#include "archiver/selection.h"

#include <algorithm>

#include "archiver/archiver_state.h"
#include "archiver/files/fatal_end.h"
#include "archiver/storage/index_tables.h"

namespace po::archiver {

std::size_t BuildSelection(ArchiverState& state, int kind, Dbp container, SelectionList& list) {
  DbFileObject& mailbox = state.mailbox_file;
  std::vector<SelectionEntry> messages;
  const std::size_t n = list.entries.size();
  const std::size_t room = n >= kMostMessagesPerArchive ? 0 : kMostMessagesPerArchive - n;
  bool too_many = false;
  WalkGuard guard(mailbox, kMessageLinkBytes);
  Dbp link = container == 0 ? 0 : ReadDbLong(mailbox, container + kContainerFirstLink);
  for (std::uint32_t position = 1; link != 0; ++position) {
    // Tested only while another link is waiting, so exactly 1600 messages in an empty list give no
    // notice.
    if (messages.size() == room) {
      too_many = true;
      break;
    }
    const std::uint16_t flags = ReadDbWord(mailbox, link + kLinkFlags);
    const std::uint8_t unread = (flags & link_flag::kRead) == 0 ? selection_flag::kUnread : 0;
    messages.push_back({static_cast<std::uint16_t>(position), link, unread});
    link = ReadDbLong(mailbox, link);
    guard.Step();
  }
  if (too_many) PrintText(state.texts->Get(text_number::kFolderTooLarge) + "\n");
  if (messages.empty()) return 0;
  // Turned round after the cut, so a full inbox keeps the start of its chain; each number still
  // tells the chain position.
  if (kind == kInboxContainer) std::reverse(messages.begin(), messages.end());
  const std::uint8_t container_flags =
      kind == kInboxContainer ? selection_flag::kContainer : selection_flag::kContainer | selection_flag::kFolder;
  list.entries.push_back({0, container, container_flags});
  list.entries.insert(list.entries.end(), messages.begin(), messages.end());
  return messages.size();
}

ContainerRef GetSelectionEntry(const SelectionList& list, std::size_t index) {
  // Meant for container entries: 0x02 is also the unread bit of a message entry. An index past the
  // end throws.
  const SelectionEntry& entry = list.entries.at(index);
  return {(entry.flags & selection_flag::kFolder) != 0 ? kFolderContainer : kInboxContainer, entry.dbp};
}

}  // namespace po::archiver
