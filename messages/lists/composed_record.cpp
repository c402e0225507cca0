#include "messages/lists/composed_record.h"

#include <memory>

#include "engine/flat/message_objects.h"
#include "engine/session/session.h"
#include "messages/lists/msg.h"
#include "messages/lists/msg_ref_q.h"
#include "messages/record/head_buf.h"
#include "messages/record/head_iter.h"

namespace po {
namespace {

// The record `object` holds itself: a message's, or a list's own (an
// attached-message list's carrier, not the attached message).
const std::shared_ptr<HeadBuf>* HeldRecord(EngineObject* object) {
  if (auto* message = dynamic_cast<Msg*>(object)) return &message->record();
  if (auto* list = dynamic_cast<HeadIter*>(object)) return &list->held_record();
  return nullptr;
}

}  // namespace

void GiveBackBorrowed(HeadBuf& record) {
  if (std::shared_ptr<HeadBuf> source = record.source_record()) {
    record.set_source_record(nullptr);
    source->AdjustRefCount(-1);
  }
  if (MsgRefQ* references = record.held_references()) references->Clear();
}

void ReleaseComposedRecord(EngineObject* object) {
  const std::shared_ptr<HeadBuf>* held = object != nullptr ? HeldRecord(object) : nullptr;
  if (held == nullptr || !*held || held->use_count() != 1) return;
  HeadBuf& record = **held;
  // Most objects borrow nothing, and only those that do need their
  // session; without a log-in its files are closed and what is held stays.
  if (!record.source_record() && record.held_references() == nullptr) return;
  if (record.session() == nullptr || record.session()->login_state() == 0) return;
  GiveBackBorrowed(record);
}

void ReleaseMessageObject(EngineObject* object) { ReleaseComposedRecord(object); }

}  // namespace po
