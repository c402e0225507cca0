#pragma once
// MsgRefQ (kind 4): the stored messages that a message being composed
// borrows data from. A node's value is the id of the message's link (or
// board entry number) in its container; it adds the container record and
// the container kind (4 a folder or the inbox, 8192 a bulletin board).
// Each node holds one reference to the stored record: adding raises the
// record's stored reference count, deleting lowers it.
//
// The references are given back by Clear, which the owner calls when the
// composed message is released; destroying the list writes nothing (a
// list dropped without Clear leaves the records alive, never loses one).

#include <cstdint>

#include "messages/lists/me_queue.h"

namespace po {

class HeadStrm;

class MsgRefQ : public UseCount {
 public:
  struct Node : UseCount::Node {
    std::uint32_t container = 0;
    std::uint32_t container_kind = 4;
  };
  // The key of Find (0,2): all three must match.
  struct Key {
    std::uint32_t value = 0;
    std::uint32_t container = 0;
    std::uint32_t container_kind = 0;
  };

  explicit MsgRefQ(Session* session);

  // `source` is a message object; its record (attribute (0,3)) tells the
  // container and the link it was reached through.
  std::int16_t Add(EngineObject* source, std::uint32_t value, const String* name) override;
  // The same for a record directly: -1 when its container kind is neither
  // 4 nor 8192 or the link is not in that container any more; a link
  // already held gains a use; otherwise a node, and the stored record's
  // count rises by one. 0.
  std::int16_t AddRecord(HeadStrm& record);
  // Gives the current node's reference back (whatever its use count) and
  // removes the node; -1 when the message is not found again.
  std::int16_t Delete() override;
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;
  // Delete for every node, first to last, until one fails.
  void Clear() override;
  std::unique_ptr<meQueue::Node> NewNode() override;

  static Node& Of(meQueue::Node& node) { return static_cast<Node&>(node); }

 private:
  // The stored record's slot and sequence number behind the link, when the
  // link is still in its container.
  bool FindAgain(std::uint32_t link, std::uint32_t container, std::uint32_t container_kind, std::uint32_t* slot,
                 std::uint32_t* sequence);
};

}  // namespace po
