/*
 * Keeps numbered 32-bit values in a doubly linked list in memory, with one current node that the
 * calls for reading, setting and removing act on. A node is owned by the `next` of the node before
 * it, or by head_ if it is the first; `previous` and tail_ are plain pointers and must be mended
 * whenever an owner changes. The node pointer is set through MakeCurrent alone, which sets
 * current_ with it. UseCount keeps the same list but makes larger nodes through NewNode, and takes
 * a node out only when its last use goes.
 */
#include "messages/lists/me_queue.h"

#include <cstring>
#include <new>

#include "engine/base/attribute_buffer.h"
#include "engine/base/engine_error.h"

namespace po {
namespace {

constexpr AttributeCode kValueKey = MakeAttribute(0, 2);

bool HasValue(const meQueue::Node& node, std::uint32_t key) { return node.value == key; }
bool HasId(const meQueue::Node& node, std::uint32_t key) { return node.id == key; }

}  // namespace

meQueue::meQueue(Session* session) : EngineObject(session) { kind_ = kind::kBase; }

meQueue::~meQueue() {
  // Iteratively, so that a long list does not recurse through its nodes.
  while (head_) head_ = std::move(head_->next);
}

void meQueue::MakeCurrent(Node* node) {
  current_node_ = node;
  // 0 can stand for no node because ids start at 1.
  current_ = node != nullptr ? node->id : 0;
}

std::uint32_t meQueue::FirstId() {
  MakeCurrent(head_.get());
  return current_;
}

std::uint32_t meQueue::First() { return FirstId(); }

std::uint32_t meQueue::Current() { return current_; }

std::uint32_t meQueue::NextId() {
  // At the end of the list the answer is 0 but the cursor stays on the last node, so PrevId still
  // works from there.
  if (current_node_ == nullptr || !current_node_->next) return 0;
  MakeCurrent(current_node_->next.get());
  return current_;
}

std::uint32_t meQueue::PrevId() {
  if (current_node_ == nullptr || current_node_->previous == nullptr) return 0;
  MakeCurrent(current_node_->previous);
  return current_;
}

std::uint32_t meQueue::SetCurrent(std::uint32_t id) {
  // These two ids are answered with the current one without a search. An id that is not in the
  // list also leaves the cursor where it was.
  if (id == 0 || id == 0xFFFFFFFFu) return current_;
  if (Node* node = FindNode(HasId, id)) MakeCurrent(node);
  return current_;
}

void meQueue::Reset() { MakeCurrent(nullptr); }

void* meQueue::GetAttribute(AttributeCode, void* buffer, std::size_t size) {
  if (current_node_ == nullptr) {
    status_ = kStatusNoCurrent;
    return nullptr;
  }
  return AnswerLong(buffer, size, current_node_->value);
}

std::int16_t meQueue::SetAttribute(AttributeCode, const void* value) {
  if (current_node_ == nullptr || value == nullptr) return err::kFailure;
  // Copies four bytes, so `value` must point to that many but need not be aligned. The node keeps
  // its id.
  std::memcpy(&current_node_->value, value, sizeof current_node_->value);
  return err::kOk;
}

meQueue::Node* meQueue::FindNode(bool (*matches)(const Node&, std::uint32_t), std::uint32_t key) const {
  for (Node* node = head_.get(); node != nullptr; node = node->next.get()) {
    if (matches(*node, key)) return node;
  }
  return nullptr;
}

std::uint32_t meQueue::Find(AttributeCode code, const void* key, int mode) {
  if (code != kValueKey && code != kRecordIdAttribute) return EngineObject::Find(code, key, mode);
  if (key == nullptr) return 0;
  std::uint32_t wanted = 0;
  std::memcpy(&wanted, key, sizeof wanted);
  Node* node = FindNode(code == kValueKey ? HasValue : HasId, wanted);
  // A failed search clears the current node, unlike SetCurrent, which keeps it.
  MakeCurrent(node);
  return node != nullptr ? wanted : 0;
}

std::unique_ptr<meQueue::Node> meQueue::NewNode() { return std::unique_ptr<Node>(new (std::nothrow) Node); }

bool meQueue::InitNode(Node& node, EngineObject* source, std::uint32_t value) {
  node.value = source != nullptr ? source->Current() : value;
  // Counts up before use, so the first node gets 1. RemoveNode and Clear leave the counter alone,
  // which keeps an old id from naming a new node.
  node.id = ++id_counter_;
  return true;
}

void meQueue::LinkAtTail(std::unique_ptr<Node> node) {
  // Taken before the move below empties `node`.
  Node* made = node.get();
  made->previous = tail_;
  if (tail_ != nullptr) {
    tail_->next = std::move(node);
  } else {
    head_ = std::move(node);
  }
  tail_ = made;
  ++count_;
  MakeCurrent(made);
}

std::int16_t meQueue::Add(EngineObject* source, std::uint32_t value, const String*) {
  std::unique_ptr<Node> node = NewNode();
  // Nothing is linked yet at this point, so a failure leaves the list and its cursor unchanged.
  if (!node || !InitNode(*node, source, value)) return err::kFailure;
  LinkAtTail(std::move(node));
  return err::kOk;
}

std::int16_t meQueue::Delete() { return RemoveNode(); }

std::int16_t meQueue::RemoveNode() {
  Node* node = current_node_;
  if (node == nullptr) return err::kFailure;
  Node* previous = node->previous;
  // The rest of the list is taken out first; otherwise freeing the node would free all the nodes
  // after it.
  std::unique_ptr<Node> rest = std::move(node->next);
  if (rest) {
    rest->previous = previous;
  } else {
    tail_ = previous;
  }
  // Replacing the owner's pointer frees the node.
  if (previous != nullptr) {
    previous->next = std::move(rest);
  } else {
    head_ = std::move(rest);
  }
  --count_;
  // The old current node is freed by now, so the cursor must move. With ids 1, 2, 3 and 2 current,
  // 1 becomes current, not 3.
  MakeCurrent(head_.get());
  return err::kOk;
}

void meQueue::Clear() {
  while (head_) head_ = std::move(head_->next);
  tail_ = nullptr;
  count_ = 0;
  MakeCurrent(nullptr);
}

UseCount::UseCount(Session* session) : meQueue(session) { kind_ = kind::kDirectory; }

std::unique_ptr<meQueue::Node> UseCount::NewNode() {
  // Of casts without a check, so every node in a UseCount list has to be of this larger type.
  return std::unique_ptr<meQueue::Node>(new (std::nothrow) Node);
}

std::int16_t UseCount::Add(EngineObject* source, std::uint32_t value, const String* name) {
  const std::uint32_t key = source != nullptr ? source->Current() : value;
  Node* same = nullptr;
  for (meQueue::Node* node = head(); node != nullptr; node = node->next.get()) {
    if (node->value == key) {
      same = &Of(*node);
      break;
    }
  }
  if (same == nullptr) return meQueue::Add(source, value, name);
  // The count stops at 0xFFFF instead of wrapping to 0. The cursor does not move to the node
  // found.
  if (same->uses < 0xFFFF) ++same->uses;
  return err::kFailure;
}

std::int16_t UseCount::Delete() {
  if (current_node() == nullptr) return err::kFailure;
  Node& node = Of(*current_node());
  // A node starts with one use. A value added twice has two: the first Delete leaves one and keeps
  // the node current, the second reaches 0 and removes it.
  if (--node.uses > 0) return err::kOk;
  return RemoveNode();
}

}  // namespace po
