#pragma once
// Storing a message being composed: sending it to its recipient list,
// saving it as a draft into a folder of the user ("Drafts" unless one is
// given), and the delivery both use, with the copy into "Message Log".

#include <cstdint>

#include "engine/base/engine_error.h"

namespace po {

// What a delivery did, for callers that report it.
struct DeliveryOutcome {
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  int not_delivered = 0;
  bool all_mailboxes_opened = true;
};

class EngineObject;
class EntryDataSource;
class HeadBuf;
class Session;

// Stores the record with one reference per recipient and puts a link into
// every recipient's container; with `log_copy` the user's "Message Log"
// folder (when there is one and the post office profile allows it) is a
// recipient too. The reference count ends equal to the links made.
// 0; -1 without recipients or author, or when the write fails; -3 when the
// message database has no room (nothing written); -50 when a recipient's
// mailbox could not take its link (the others have theirs). A message that
// no container took is freed again and answers -50. `bodies`, when given,
// supplies the entries' data (HeadBuf::Store).
EngineError DeliverRecord(Session* session, HeadBuf& record, bool log_copy, DeliveryOutcome* outcome = nullptr,
                          EntryDataSource* bodies = nullptr);

// Clears the draft flag, stamps date, time and the session's client stamp,
// and delivers, with the log copy unless `log_copy` is false.
EngineError SendRecord(Session* session, HeadBuf& record, DeliveryOutcome* outcome = nullptr, bool log_copy = true);

// Delivers the record, flagged as a draft, to the folder `folder_list`
// stands on, or without one to "Drafts" (made when missing; -45 when it
// cannot be). The record's own recipient list stays as it was.
EngineError SaveRecordAsDraft(Session* session, HeadBuf& record, EngineObject* folder_list);

// 1 when the user's "Message Log" folder became a recipient, else 0.
int LogSentMessage(Session* session, HeadBuf& record);

}  // namespace po
