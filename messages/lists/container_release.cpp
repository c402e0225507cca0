// Releasing the messages of a deleted folder, inbox or board: each link of
// its chain, or each live entry of a board's numbered index, gives up its
// stored message's reference.

#include <vector>

#include "engine/base/progress_notifier.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_messages.h"
#include "messages/lists/board_index.h"
#include "messages/lists/message_link.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

std::vector<BoardEntry> BoardMessagesOf(TitledFile& file, DBP board) {
  std::vector<BoardEntry> entries;
  ForEachBoardMessage(file, board, [&](std::uint32_t, const BoardEntry& entry) { entries.push_back(entry); });
  return entries;
}

}  // namespace

EngineError CheckContainerRelease(Session*, TitledFile& file, DBP container, bool board) {
  // A board's index that names a block outside the file ends the
  // operation here, before anything is written.
  if (board) {
    BoardMessagesOf(file, container);
    return err::kOk;
  }
  // A chain that cannot be walked to its end would leave messages held
  // by nothing: the container stays.
  return ForEachLink(file, container, [](DBP, const MessageLink&) { return true; }) ? err::kOk : err::kFailure;
}

EngineError ReleaseContainerMessages(Session* session, TitledFile& file, DBP container, bool board,
                                     ProgressNotifier& progress) {
  if (board) {
    for (const BoardEntry& entry : BoardMessagesOf(file, container)) {
      HeadBuf(session, entry.slot, entry.sequence).AdjustRefCount(-1);
      progress.Step(1);
    }
    return err::kOk;
  }
  std::vector<MessageLink> links;
  const bool sound = ForEachLink(file, container, [&](DBP, const MessageLink& link) {
    links.push_back(link);
    return true;
  });
  if (!sound) return err::kFailure;
  // A link whose record cannot be read any more holds no reference to
  // give back; the others are released all the same.
  for (const MessageLink& link : links) {
    if (link.slot != 0) HeadBuf(session, link.slot, link.sequence).AdjustRefCount(-1);
    progress.Step(1);
  }
  return err::kOk;
}

EngineError ReleaseMailboxMessages(Session* session, PageTable& mailbox, DBP container, ProgressNotifier& progress) {
  std::unique_ptr<TitledFile> file = OpenTitledFile(session, mailbox, false);
  if (const EngineError releasable = CheckContainerRelease(session, *file, container, false); releasable != err::kOk) {
    return releasable;
  }
  return ReleaseContainerMessages(session, *file, container, false, progress);
}

}  // namespace po
