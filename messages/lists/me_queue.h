#pragma once
// Lists the engine keeps in memory only, as engine objects so that the
// usual cursor operations walk them.
//
// meQueue (kind 1): a doubly linked list of numbered 32-bit values. Node
// ids start at 1 and are never reused within one list; the object's
// current id is the current node's id, its count the number of nodes.
// Attributes of any code read and set the current node's value.
//
// UseCount (kind 2): the same with a use count per node; adding a value
// that is already there adds a use, deleting takes one away and removes
// the node with its last use.

#include <cstdint>
#include <memory>

#include "engine/base/engine_object.h"

namespace po {

class meQueue : public EngineObject {
 public:
  struct Node {
    virtual ~Node() = default;
    std::uint32_t id = 0;
    std::uint32_t value = 0;
    Node* previous = nullptr;
    std::unique_ptr<Node> next;
  };

  explicit meQueue(Session* session);
  ~meQueue() override;

  std::uint32_t PrevId() override;
  std::uint32_t NextId() override;
  std::uint32_t SetCurrent(std::uint32_t id) override;
  void Reset() override;
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  // (0,2): the first node with that value; (0,1): the node with that id.
  // The node becomes current and the key is returned; not found: no
  // current node, 0.
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  // A node whose value is the source's current id (or `value` without a
  // source), linked at the tail and made current; -1 when none can be made.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  std::int16_t Delete() override;
  std::uint32_t First() override;
  std::uint32_t Current() override;
  std::uint32_t Count() override { return count_; }
  std::uint32_t MaxCount() override { return 0; }
  std::uint32_t FirstId() override;

  // Unlinks and frees the current node; the first node becomes current.
  // -1 without a current node.
  virtual std::int16_t RemoveNode();
  // Fills a new node from the source (or the value) and gives it the next id.
  virtual bool InitNode(Node& node, EngineObject* source, std::uint32_t value);
  virtual std::unique_ptr<Node> NewNode();
  // Frees every node; the id counter stays.
  virtual void Clear();

  Node* current_node() const { return current_node_; }
  Node* head() const { return head_.get(); }

 protected:
  // Links a made node at the tail and makes it current.
  void LinkAtTail(std::unique_ptr<Node> node);
  void MakeCurrent(Node* node);
  Node* FindNode(bool (*matches)(const Node&, std::uint32_t), std::uint32_t key) const;

 private:
  std::uint32_t id_counter_ = 0;
  std::unique_ptr<Node> head_;
  Node* tail_ = nullptr;
  Node* current_node_ = nullptr;
  std::uint32_t count_ = 0;
};

class UseCount : public meQueue {
 public:
  struct Node : meQueue::Node {
    std::uint16_t uses = 1;
  };

  explicit UseCount(Session* session);

  // A value already in the list gains a use (-1); otherwise meQueue::Add.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  // Takes a use from the current node, removing it with its last; -1 on an
  // empty list or without a current node.
  std::int16_t Delete() override;
  std::unique_ptr<meQueue::Node> NewNode() override;

  static Node& Of(meQueue::Node& node) { return static_cast<Node&>(node); }
};

}  // namespace po
