// The message cursor: construction, moving and binding the record.

#include "messages/lists/msg.h"

#include <cstring>

#include "engine/base/string.h"
#include "engine/lists/folder.h"
#include "engine/session/session.h"
#include "engine/lists/titled_file.h"
#include "engine/lists/titled_record.h"
#include "messages/delivery/delivery.h"
#include "messages/lists/return_receipt.h"
#include "messages/record/field_code.h"
#include "messages/record/head_buf.h"

namespace po {

Msg::Msg(Folder* parent) : EngineObject(static_cast<EngineObject*>(parent)) {
  kind_ = kind::kMessages;
  parent_kind_ = parent->kind();
  // Without a titled file or a current container, titled_ stays empty and container_ 0; the moves
  // then find no links and Count gives 0.
  if (parent->titled_file() != nullptr && parent->Current() != 0) {
    titled_ = parent->titled_file()->Reopen();
    container_ = parent->Current();
    file_ = titled_->file();
    // This is the place of the first-link field, not of a link. The first link's back field names
    // it, which is how PrevId and Last know the start of the chain.
    head_link_ = container_ + titled_field::kMessages;
  }
  // Bound to no slot yet, but it must exist: LoadCurrent uses record_ without testing it.
  record_ = std::make_shared<HeadBuf>(session_, 0, 0);
}

Msg::Msg(Session* session) : EngineObject(session) {
  kind_ = kind::kMessages;
  record_ = std::make_shared<HeadBuf>(session_, 0, 0);
  log_copy_ = 1;
  InitNewMessage();
}

// The session constructor runs first, so the new message has its own author fields before the
// source's items are added.
Msg::Msg(Msg& source) : Msg(source.session()) {
  parent_kind_ = source.kind();
  if (source.record_) record_->set_back_reference(source.record_->back_reference());
  Add(&source, msg_add::kItems | msg_add::kItemsToo, nullptr);
}

void Msg::InitNewMessage() {
  if (session_ == nullptr) return;
  std::string author = session_->GetUserDisplayName();
  if (author.empty()) author = "Administrator";
  String office;
  // The office name is optional: if it cannot be had, the route field is left out and the author
  // fields are still written.
  const bool named = session_->GetPostOfficeName(office) >= 0 && office.Text() != nullptr;
  record_->AppendField(field_code::kComposedAuthor, author.c_str());
  if (named) record_->AppendField(field_code::kRoute, office.Text());
  record_->AppendField(field_code::kAuthorText, author.c_str());
}

Msg::~Msg() = default;

std::optional<MessageLink> Msg::CurrentLink() {
  // An empty result here means there is no current link. A current link that cannot be read is
  // reported as damage instead.
  if (current_ == 0 || !titled_) return std::nullopt;
  std::optional<MessageLink> link = ReadMessageLink(*titled_, current_);
  if (!link) titled_->Damaged();
  return link;
}

std::uint16_t Msg::ContainerWord(std::uint32_t offset) {
  return titled_ ? titled_->ReadWord(container_ + offset) : 0;
}

// A link id read from the file: 0, or a place where a link can lie.
std::uint32_t Msg::Landed(std::uint32_t id) {
  if (id != 0 && !titled_->IsRecordPlace(id, MessageLink::kSize)) titled_->Damaged();
  return id;
}

std::uint32_t Msg::FirstId() {
  if (!titled_) return 0;
  return Landed(titled_->ReadLong(container_ + titled_field::kMessages));
}

std::uint32_t Msg::NextId() {
  const std::optional<MessageLink> link = CurrentLink();
  if (!link) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  return Landed(link->next);
}

std::uint32_t Msg::PrevId() {
  const std::optional<MessageLink> link = CurrentLink();
  if (!link) {
    status_ = kStatusNoCurrent;
    return 0;
  }
  // At the first link the back field holds the container's field, so it must not be returned as a
  // link id.
  if (link->back == head_link_ || link->back == 0) return 0;
  return Landed(link->back);
}

std::uint32_t Msg::First() {
  EngineObject::First();
  // Runs even when the chain is empty, so that record_bound_ is cleared then. Next and Previous
  // skip it when they find nothing.
  LoadCurrent();
  return current_;
}

std::uint32_t Msg::Next() {
  const std::uint32_t next = EngineObject::Next();
  if (next != 0) LoadCurrent();
  return next;
}

std::uint32_t Msg::Previous() {
  const std::uint32_t previous = EngineObject::Previous();
  if (previous != 0) LoadCurrent();
  return previous;
}

std::uint32_t Msg::SetCurrent(std::uint32_t id) {
  // Asking for the link that is already current reads nothing again and keeps the record as it is
  // bound.
  if (id == 0 || id == 0xFFFFFFFFu || id == current_) return current_;
  current_ = id;
  LoadCurrent();
  return current_;
}

std::uint32_t Msg::Last() {
  if (!titled_) return current_ = 0;
  const std::uint32_t bound = titled_->WalkBound(MessageLink::kSize);
  DBP at = 0;
  // From the cached last link: back over links that left the chain since,
  // then on to the end. Without a usable cache, from the first link.
  if (cached_last_ != 0 && titled_->IsRecordPlace(cached_last_, MessageLink::kSize)) {
    at = cached_last_;
    for (std::uint32_t steps = 0; at != 0; ++steps) {
      // More steps than the file has room for links means the chain loops.
      if (steps > bound) titled_->Damaged();
      const std::optional<MessageLink> link = ReadMessageLink(*titled_, at);
      if (!link) titled_->Damaged();
      // A link taken out of its chain keeps its back field. If the cached link C was removed and
      // its back names B, the walk steps to B, finds it live and goes forward from there.
      if ((link->flags & link_flag::kDeleted) == 0) break;
      // No live link is left before this one; 0 makes the walk below start from the first link.
      at = link->back == head_link_ ? 0 : Landed(link->back);
    }
  }
  if (at == 0) at = FirstId();
  for (std::uint32_t steps = 0; at != 0; ++steps) {
    if (steps > bound) titled_->Damaged();
    const std::optional<MessageLink> link = ReadMessageLink(*titled_, at);
    // Damaged is counted on not to return, since the next line uses the link without a test.
    if (!link) titled_->Damaged();
    if (link->next == 0) break;
    at = Landed(link->next);
  }
  // Kept for the next call, which then has only the links added since to walk. An empty chain
  // stores 0, meaning no cache.
  cached_last_ = at;
  current_ = at;
  LoadCurrent();
  return current_;
}

std::uint32_t Msg::Count() { return container_ != 0 ? ContainerWord(titled_field::kMessageCount) : 0; }

std::uint32_t Msg::Find(AttributeCode code, const void* key, int mode) {
  if (code == kRecordIdAttribute && key != nullptr) {
    std::uint32_t id;
    std::memcpy(&id, key, sizeof id);
    // The id is already current, so neither the search nor LoadCurrent is needed.
    if (id == current_ && id != 0) return current_;
  }
  const std::uint32_t found = EngineObject::Find(code, key, mode);
  if (found != 0) LoadCurrent();
  return found;
}

void Msg::LoadCurrent() {
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  GetLinkNumbers(&slot, &sequence);
  record_bound_ = slot != 0;
  if (slot != 0) {
    // Lists opened under the message keep the record they were opened
    // on: a record held elsewhere is left to them.
    if (record_.use_count() == 1) {
      // No other object shares the record, so it can be pointed at the new message in place.
      record_->Rebind(slot, sequence);
    } else {
      record_ = std::make_shared<HeadBuf>(session_, slot, sequence);
    }
  }
  const std::uint32_t container_kind = kind_ == kind::kBoardMessages ? kBoardContainer : kFolderContainer;
  // Set even when no slot was found, so that the record names the current link and container and
  // not those of an earlier position.
  record_->set_back_reference(BackReference{current_, container_, container_kind});
}

void Msg::GetLinkNumbers(std::uint32_t* slot, std::uint32_t* sequence) {
  *slot = 0;
  *sequence = 0;
  // The numbers stay 0 when there is no current link; LoadCurrent takes slot 0 to mean that there
  // is no stored message to bind.
  if (current_ == 0 || !titled_) return;
  const std::optional<MessageLink> link = CurrentLink();
  *slot = link->slot;
  *sequence = link->sequence;
}

std::int16_t Msg::RestoreTo(EngineObject*) { return err::kFailure; }

std::pair<EngineError, DBP> Msg::InsertLink(std::uint16_t flags, std::uint32_t slot, std::uint32_t sequence) {
  // InsertMessageLink takes the sequence before the slot, the reverse of this method's order. Both
  // are 32-bit, so the compiler would not notice a swap. titled_ must be set, which the
  // constructor for a new message does not do.
  const InsertedLink made = InsertMessageLink(session_, *titled_, flags, sequence, slot, container_, false);
  return {made.error, made.id};
}

void Msg::SendReceipt() { SendReturnReceipt(*this); }

}  // namespace po
