#pragma once
// ParList: the recipient list of a message record, which the delivery
// walks to put a reference to the stored record into every recipient's
// container. A node's value is the recipient's directory entry (for a
// recipient reached through another post office: that post office's
// entry), or the folder or board record for the kinds 256 and 512; it adds
// the recipient kind and the user number of the mailbox that receives the
// message.
//
// Recipient kinds:
//   8, 0x400, 0x800, 0x2000, 0x20000   a link in the user's inbox
//   0x8000                             a link in the inbox of the post
//                                      office that carries it on
//   256                                a link in the sender's own folder
//   512                                an entry in a board's index
//   16, 0x1000, 0x40000                never delivered

#include <cstdint>

#include "messages/lists/me_queue.h"

namespace po {

namespace recipient_kind {
inline constexpr std::uint32_t kTo = 0x8;
inline constexpr std::uint32_t kToCopy = 0x10;
inline constexpr std::uint32_t kOwnFolder = 256;
inline constexpr std::uint32_t kBoard = 512;
inline constexpr std::uint32_t kCc = 0x800;
inline constexpr std::uint32_t kCcCopy = 0x1000;
inline constexpr std::uint32_t kViaPostOffice = 0x8000;
inline constexpr std::uint32_t kBcc = 0x20000;
inline constexpr std::uint32_t kBccCopy = 0x40000;
// Kinds delivered into the inbox of a mailbox file.
inline constexpr std::uint32_t kInboxBits = 0xAC08;
}  // namespace recipient_kind

// True for the kinds that put the message into some container.
bool KindDelivers(std::uint32_t kind);

class ParList : public UseCount {
 public:
  struct Node : UseCount::Node {
    std::uint32_t kind = 0;
    std::uint32_t user_number = 0;
  };

  static constexpr AttributeCode kUserNumber = 0x40000009;
  static constexpr AttributeCode kKind = 0x40000006;

  explicit ParList(Session* session);

  // Adds the source's current record as a recipient of `kind`. A directory
  // cursor is first moved along its entry's chain of post offices. A
  // recipient already in the list gains a use (-1); it is one recipient per
  // mailbox target, and a kind that delivers takes the place of a kind that
  // is never delivered.
  std::int16_t Add(EngineObject* source, std::uint32_t kind, const String* name) override;
  // The value is the source's current id; the entry (that id, or for the
  // kinds 256 and 512 the logged-in entry) is followed through its chain
  // of locations to the mailbox that receives the message.
  bool InitNode(meQueue::Node& node, EngineObject* source, std::uint32_t kind) override;
  std::unique_ptr<meQueue::Node> NewNode() override;

  // 0x40000009 the user number, 0x40000006 the kind; others as meQueue.
  void* GetAttribute(AttributeCode code, void* buffer, std::size_t size) override;
  std::int16_t SetAttribute(AttributeCode code, const void* value) override;
  // By user number, by kind, or (0,1) by value.
  std::uint32_t Find(AttributeCode code, const void* key, int mode) override;

  static Node& Of(meQueue::Node& node) { return static_cast<Node&>(node); }

 private:
  // The kind and user number a recipient of `kind` at `entry` resolves to;
  // false when the entry cannot be read.
  bool Resolve(std::uint32_t entry, std::uint32_t* kind, std::uint32_t* user_number) const;
  // Resolve for a recipient of `kind` whose source stands on `value`: own
  // folders and boards through the logged-in entry. A board in a log-in
  // without an entry of its own (the post office's) takes user number 0:
  // its delivery goes to dirvault and needs no mailbox.
  bool ResolveRecipient(std::uint32_t value, std::uint32_t* kind, std::uint32_t* user_number) const;
  void MoveToLastPostOffice(EngineObject* directory) const;
};

}  // namespace po
