// The forward: the source message carried as its first attached message.

#include "messages/lists/forward.h"

#include "messages/items/for_seg.h"
#include "messages/lists/composed_record.h"
#include "messages/record/head_buf.h"
#include "messages/record/stream_entry.h"

namespace po {

Forward::Forward(Msg& source) : Msg(source) {
  refused_ = !CarrySource(source);
  if (!refused_) Msg::Add(&source, msg_add::kAttachedMessages, nullptr);
}

bool Forward::CarrySource(Msg& source) {
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  source.GetLinkNumbers(&slot, &sequence);
  std::shared_ptr<HeadBuf> carried = source.record();
  if (slot == 0 || !carried || !record() || !carried->IsStored() || !carried->InMessageFile() ||
      !carried->LoadAll()) {
    return false;
  }
  // The message database holds messages of kind 'M' only; a record that
  // says it is embedded cannot be embedded once more.
  if (carried->header().kind != kStoredRecordKind) return false;
  const std::uint32_t length = carried->LoadedLength();
  if (length == 0 || carried->AdjustRefCount(1) != err::kOk) return false;
  record()->set_source_record(carried);
  ForSeg attached(this, kAttachedSelector);
  if (attached.Add(nullptr, 0, nullptr) != err::kOk || attached.CurrentEntryField() == nullptr) {
    GiveBackBorrowed(*record());
    return false;
  }
  // Its data is the source's loaded part, written when the forward is
  // stored.
  StreamEntry(attached.CurrentEntryField()).set_length(length);
  return true;
}

}  // namespace po
