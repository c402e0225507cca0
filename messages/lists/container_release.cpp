// Releasing the messages of a deleted folder or inbox: each link of its
// chain gives up its stored message's reference.

#include <vector>

#include "engine/base/not_available.h"
#include "engine/base/progress_notifier.h"
#include "engine/lists/folder.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_messages.h"
#include "messages/lists/message_link.h"
#include "messages/record/head_buf.h"

namespace po {
namespace {

constexpr const char* kBoardRelease = "releasing the messages of a bulletin board";

}  // namespace

EngineError CheckContainerRelease(Session*, TitledFile& file, DBP container, bool board) {
  if (board) return NotYetAvailable(kBoardRelease);
  // A chain that cannot be walked to its end would leave messages held
  // by nothing: the container stays.
  return ForEachLink(file, container, [](DBP, const MessageLink&) { return true; }) ? err::kOk : err::kFailure;
}

EngineError ReleaseContainerMessages(Session* session, TitledFile& file, DBP container, bool board,
                                     ProgressNotifier& progress) {
  if (board) return NotYetAvailable(kBoardRelease);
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
