/*
 * Keeps a queue of references to messages, each node naming a link or board number with its
 * container and holding one count on the stored record. Adding and deleting both go back to the
 * container's file through FindAgain to see that the message still stands there, and deleting
 * takes the slot and sequence from that lookup. Find leaves the matching node current, which
 * adding a duplicate relies on.
 */
#include "messages/lists/msg_ref_q.h"

#include <cstring>
#include <new>

#include "engine/base/engine_error.h"
#include "engine/lists/folder.h"
#include "messages/lists/message_link.h"
#include "messages/record/head_strm.h"

namespace po {
namespace {

constexpr AttributeCode kRecordOfMessage = MakeAttribute(0, 3);
constexpr AttributeCode kValueKey = MakeAttribute(0, 2);

}  // namespace

MsgRefQ::MsgRefQ(Session* session) : UseCount(session) { kind_ = kind::kMessages; }

std::unique_ptr<meQueue::Node> MsgRefQ::NewNode() { return std::unique_ptr<meQueue::Node>(new (std::nothrow) Node); }

bool MsgRefQ::FindAgain(std::uint32_t link, std::uint32_t container, std::uint32_t container_kind,
                        std::uint32_t* slot, std::uint32_t* sequence) {
  const bool board = container_kind == kBoardContainer;
  if (!board && container_kind != kFolderContainer) return false;
  std::unique_ptr<TitledFile> file = OpenSessionTitledFile(session_, board);
  if (!file || !file->IsRecordPlace(container, TitledRecord::kUsedSize)) return false;
  if (board) {
    const std::optional<BoardEntry> entry = ReadBoardEntry(*file, container, link);
    if (!entry || entry->slot == 0) return false;
    *slot = entry->slot;
    *sequence = entry->sequence;
    return true;
  }
  bool found = false;
  // The callback returns true to go on and false to stop, so the walk ends at the wanted link.
  ForEachLink(*file, container, [&](DBP id, const MessageLink& held) {
    if (id != link) return true;
    found = true;
    *slot = held.slot;
    *sequence = held.sequence;
    return false;
  });
  return found;
}

std::int16_t MsgRefQ::Add(EngineObject* source, std::uint32_t, const String*) {
  if (source == nullptr) return err::kFailure;
  HeadStrm* record = nullptr;
  if (source->GetAttribute(kRecordOfMessage, &record, sizeof record) == nullptr || record == nullptr) {
    return err::kFailure;
  }
  return AddRecord(*record);
}

std::int16_t MsgRefQ::AddRecord(HeadStrm& record) {
  const BackReference& back = record.back_reference();
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  if (!FindAgain(back.link, back.container, back.container_kind, &slot, &sequence)) return err::kFailure;
  const Key key{back.link, back.container, back.container_kind};
  if (Find(kValueKey, &key, find_mode::kExact) != 0) {
    Node& held = Of(*current_node());
    // A message already queued takes no further count on the stored record: three adds leave one
    // node and raise the stored count once. `uses` stops at 65535 instead of wrapping to 0.
    if (held.uses < 0xFFFF) ++held.uses;
    return err::kOk;
  }
  std::unique_ptr<meQueue::Node> made = NewNode();
  if (!made || !meQueue::InitNode(*made, nullptr, back.link)) return err::kFailure;
  Node& node = Of(*made);
  node.container = back.container;
  node.container_kind = back.container_kind;
  // Counted before the node is linked: on failure `made` frees the node and the queue is
  // unchanged.
  if (record.AdjustRefCount(1) != err::kOk) return err::kFailure;
  LinkAtTail(std::move(made));
  return err::kOk;
}

std::int16_t MsgRefQ::Delete() {
  if (current_node() == nullptr) return err::kFailure;
  const Node& node = Of(*current_node());
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  if (!FindAgain(node.value, node.container, node.container_kind, &slot, &sequence)) return err::kFailure;
  HeadStrm stored(session_, slot, sequence);
  // Lowered before the node goes, so a failed update leaves the node queued.
  if (stored.AdjustRefCount(-1) != err::kOk) return err::kFailure;
  return RemoveNode();
}

std::uint32_t MsgRefQ::Find(AttributeCode code, const void* key, int mode) {
  if (code != kValueKey) return meQueue::Find(code, key, mode);
  if (key == nullptr) return 0;
  Key wanted;
  std::memcpy(&wanted, key, sizeof wanted);
  for (meQueue::Node* node = head(); node != nullptr; node = node->next.get()) {
    // All three parts must match, since a link value alone does not say which container it belongs
    // to.
    const Node& held = Of(*node);
    if (held.value == wanted.value && held.container == wanted.container &&
        held.container_kind == wanted.container_kind) {
      SetCurrent(node->id);
      return wanted.value;
    }
  }
  Reset();
  return 0;
}

void MsgRefQ::Clear() {
  while (FirstId() != 0) {
    // A failed delete leaves its node queued, so going on would try the same node without end.
    if (Delete() != err::kOk) return;
  }
}

}  // namespace po
