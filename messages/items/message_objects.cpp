// The message layer's part of the engine's object factory.

#include "engine/flat/message_objects.h"

#include <memory>
#include <new>

#include "engine/flat/flat_api.h"
#include "engine/lists/bboard.h"
#include "engine/lists/folder.h"
#include "messages/items/for_seg.h"
#include "messages/items/item.h"
#include "messages/items/seg.h"
#include "messages/delivery/send_message.h"
#include "messages/lists/adr.h"
#include "messages/lists/bboard_msg.h"
#include "messages/lists/forward.h"
#include "messages/lists/msg.h"
#include "messages/lists/reply.h"
#include "messages/record/head_buf.h"

namespace po {

namespace {

// The messages of the inbox or a folder, the numbered messages of a board;
// under a message a new message made from it, under none a new message of
// the session.
EngineObject* OpenMessages(Session* session, EngineObject* parent) {
  if (parent != nullptr && (parent->kind() == kind::kFolders || parent->kind() == kind::kInbox)) {
    if (auto* container = dynamic_cast<Folder*>(parent)) return new (std::nothrow) Msg(container);
  }
  if (parent == nullptr) return session != nullptr ? new (std::nothrow) Msg(session) : nullptr;
  if (Msg* source = AsMessage(parent)) return new (std::nothrow) Msg(*source);
  if (parent->kind() == kind::kBulletinBoards) {
    auto* board = dynamic_cast<BBoard*>(parent);
    return board != nullptr ? new (std::nothrow) BBoardMsg(board) : nullptr;
  }
  return nullptr;
}

// A reply under the message it answers, or an empty one of the session.
EngineObject* OpenReply(Session* session, EngineObject* parent) {
  if (parent == nullptr) return session != nullptr ? new (std::nothrow) Reply(session) : nullptr;
  Msg* source = AsMessage(parent);
  return source != nullptr ? new (std::nothrow) Reply(*source) : nullptr;
}

// A forward of the message it carries; none when it cannot carry it.
EngineObject* OpenForward(EngineObject* parent) {
  Msg* source = AsMessage(parent);
  if (source == nullptr) return nullptr;
  std::unique_ptr<Forward> forward(new (std::nothrow) Forward(*source));
  if (forward && forward->refused()) {
    ReleaseMessageObject(forward.get());
    return nullptr;
  }
  return forward.release();
}

// The recipients; a message not stored yet also lists the folders and
// boards it is addressed to.
EngineObject* OpenRecipients(EngineObject* parent) {
  auto* list = new (std::nothrow) Adr(parent, address_kind::kRecipients);
  if (list != nullptr && list->GetRecord() && !list->GetRecord()->IsStored()) {
    list->SetSelector(address_kind::kNewRecipients);
  }
  return list;
}

// The record of the message being composed that `message` holds, or null.
std::shared_ptr<HeadBuf> ComposedRecord(EngineObject* message) {
  HeadStrm* held = nullptr;
  if (message == nullptr || message->GetAttribute(MakeAttribute(0, 3), &held, sizeof held) == nullptr ||
      held == nullptr) {
    return nullptr;
  }
  auto record = std::dynamic_pointer_cast<HeadBuf>(held->shared_from_this());
  return record && !record->IsStored() ? record : nullptr;
}

}  // namespace

std::int16_t SendMessageObject(EngineObject* message) {
  std::shared_ptr<HeadBuf> record = ComposedRecord(message);
  if (!record) return err::kFailure;
  auto* msg = dynamic_cast<Msg*>(message);
  const bool log_copy = msg != nullptr ? msg->WantsLogCopy() : message->kind() != kind::kReceipts;
  return SendRecord(message->session(), *record, nullptr, log_copy);
}

std::int16_t SaveDraftObject(EngineObject* message) {
  std::shared_ptr<HeadBuf> record = ComposedRecord(message);
  return record ? SaveRecordAsDraft(message->session(), *record, nullptr) : err::kFailure;
}

EngineObject* OpenAddressListObject(EngineObject* parent, std::uint32_t selector) {
  if (parent == nullptr) return nullptr;
  return new (std::nothrow) Adr(parent, selector);
}

EngineObject* OpenMessageObject(Session* session, EngineObject* parent, std::uint16_t type) {
  if (type == object_type::kMessages) return OpenMessages(session, parent);
  if (type == object_type::kReply) return OpenReply(session, parent);
  if (type == object_type::kForward) return OpenForward(parent);
  // Each of these lists the fields of a message's record: without a parent
  // there is no record to list.
  if (parent == nullptr) return nullptr;
  switch (type) {
    case object_type::kItems: return new (std::nothrow) Item(parent, kItemSelector);
    case object_type::kContentStreams: return new (std::nothrow) Seg(parent, kStreamSelector);
    case object_type::kAttachedMessages: return new (std::nothrow) ForSeg(parent, kAttachedSelector);
    case object_type::kRecipients: return OpenRecipients(parent);
    case object_type::kAuthor: return OpenAddressListObject(parent, address_kind::kAuthorSelector);
    case object_type::kAddressList: return OpenAddressListObject(parent, address_kind::kUndeliveredSelector);
    default: return nullptr;
  }
}

}  // namespace po
