/*
 * Holds the recipients as queue nodes, one per value and kind of target. Add first moves a
 * directory source along its chain of post offices, then compares it with the nodes already held:
 * a match gains a use, while a new recipient goes on to the base queue. InitNode resolves a new
 * node's final kind and user number through the session's post office table. The attribute methods
 * read and change those two fields on the current node, and Find moves that cursor.
 */
#include "messages/lists/par_list.h"

#include <cstring>
#include <new>

#include "engine/base/attribute_buffer.h"
#include "engine/base/engine_error.h"
#include "engine/directory/directory_lookup.h"
#include "engine/files/user_pt.h"
#include "engine/session/session.h"

namespace po {
namespace {

constexpr AttributeCode kRoutePostOffice = MakeAttribute(0, 0x8000);

bool NeverDelivered(std::uint32_t kind) {
  return kind == recipient_kind::kToCopy || kind == recipient_kind::kCcCopy || kind == recipient_kind::kBccCopy;
}

// Kinds that keep their kind when the walk passes a post office.
bool KeepsKindThroughPostOffice(std::uint32_t kind) {
  return NeverDelivered(kind) || kind == recipient_kind::kOwnFolder || kind == recipient_kind::kBoard;
}

// What a node's value names: a folder record, a board record or a
// directory entry. Values of different targets may be equal numbers.
int TargetOf(std::uint32_t kind) {
  if (kind == recipient_kind::kOwnFolder) return 1;
  if (kind == recipient_kind::kBoard) return 2;
  return 0;
}

}  // namespace

// The inbox kinds are tested as bits: 0xAC08 covers 8, 0x400, 0x800, 0x2000 and 0x8000. kBcc
// (0x20000) lies outside that mask and so is tested beside it.
bool KindDelivers(std::uint32_t kind) {
  return kind == recipient_kind::kOwnFolder || kind == recipient_kind::kBoard ||
         (kind & (recipient_kind::kBcc | recipient_kind::kInboxBits)) != 0;
}

ParList::ParList(Session* session) : UseCount(session) { kind_ = kind::kDirectory; }

std::unique_ptr<meQueue::Node> ParList::NewNode() { return std::unique_ptr<meQueue::Node>(new (std::nothrow) Node); }

// Follows the links until an entry is neither remote nor a post office, then takes the user number
// of the entry reached. *kind may already have changed when this returns false, so a caller that
// must keep the old kind passes a copy.
bool ParList::Resolve(std::uint32_t entry, std::uint32_t* kind, std::uint32_t* user_number) const {
  PageTable* dirvault = session_->post_office_table();
  if (dirvault == nullptr || entry == 0) return false;
  std::uint32_t limit = EntryWalkLimit(*dirvault);
  DBP at = entry;
  for (;;) {
    const std::uint16_t flags = GetEntryFlags(*dirvault, at);
    // A recipient of kind 8 whose walk touches a post office becomes 0x8000 and stays so, while
    // kinds 256 and 512 pass through unchanged.
    if ((flags & entry_flag::kPostOffice) != 0 && !KeepsKindThroughPostOffice(*kind)) {
      *kind = recipient_kind::kViaPostOffice;
    }
    if ((flags & (entry_flag::kRemote | entry_flag::kPostOffice)) == 0) break;
    const DBP next = GetLinkedEntry(*dirvault, at);
    // A missing link or an entry linked to itself ends the walk with the present entry as the
    // result; the limit ends a ring of several entries.
    if (next == 0 || next == at || limit-- == 0) break;
    at = next;
  }
  const std::optional<DirectoryEntry> found = ReadEntry(*dirvault, at);
  if (!found) return false;
  *user_number = static_cast<std::uint32_t>(found->user_number);
  return true;
}

bool ParList::ResolveRecipient(std::uint32_t value, std::uint32_t* kind, std::uint32_t* user_number) const {
  const bool own = *kind == recipient_kind::kOwnFolder || *kind == recipient_kind::kBoard;
  if (!own) return Resolve(value, kind, user_number);
  if (*kind == recipient_kind::kBoard && session_->entry_dbp() == 0 && session_->post_office_table() != nullptr) {
    *user_number = 0;
    return true;
  }
  return Resolve(session_->entry_dbp(), kind, user_number);
}

bool ParList::InitNode(meQueue::Node& node, EngineObject* source, std::uint32_t kind) {
  if (source == nullptr) return false;
  Node& recipient = Of(node);
  recipient.kind = kind;
  // Resolved before the base fills the node, so a recipient whose entry cannot be read is refused.
  // The node's own kind may come back as 0x8000 here.
  if (!ResolveRecipient(source->Current(), &recipient.kind, &recipient.user_number)) return false;
  return meQueue::InitNode(node, source, kind);
}

void ParList::MoveToLastPostOffice(EngineObject* directory) const {
  PageTable* dirvault = session_->post_office_table();
  // Without a table the limit is 0 and the cursor stays where it is; otherwise the limit stops a
  // chain that loops.
  std::uint32_t limit = dirvault != nullptr ? EntryWalkLimit(*dirvault) : 0;
  while (limit-- > 0) {
    std::uint32_t post_office = 0;
    if (directory->GetAttribute(kRoutePostOffice, &post_office, sizeof post_office) == nullptr) return;
    if (post_office == 0 || post_office == directory->Current()) return;
    directory->SetCurrent(post_office);
  }
}

std::int16_t ParList::Add(EngineObject* source, std::uint32_t kind, const String* name) {
  if (source == nullptr) return err::kFailure;
  // Must come before the value is read: two sources that lead to the same last post office then
  // have equal values and share one node.
  if (source->kind() == kind::kDirectory) MoveToLastPostOffice(source);
  const std::uint32_t value = source->Current();
  for (meQueue::Node* node = head(); node != nullptr; node = node->next.get()) {
    Node& same = Of(*node);
    // Equal numbers alone are no match: folder record 40 and directory entry 40 stay two
    // recipients.
    if (same.value != value || TargetOf(same.kind) != TargetOf(kind)) continue;
    // The count stops at 65535 rather than wrapping to 0.
    if (same.uses < 0xFFFF) ++same.uses;
    if (NeverDelivered(same.kind) && KindDelivers(kind)) {
      // The user is to get the message after all.
      std::uint32_t resolved = kind;
      std::uint32_t user = 0;
      // Resolved into locals, so a failure leaves the node's old kind and user number standing. A
      // node held as 0x10 and added again as 8 becomes 8, or 0x8000 when the way leads through a
      // post office.
      if (ResolveRecipient(value, &resolved, &user)) {
        same.kind = resolved;
        same.user_number = user;
      }
    }
    return err::kFailure;
  }
  return meQueue::Add(source, kind, name);
}

void* ParList::GetAttribute(AttributeCode code, void* buffer, std::size_t size) {
  if ((code == kUserNumber || code == kKind) && current_node() != nullptr) {
    const Node& node = Of(*current_node());
    return AnswerLong(buffer, size, code == kUserNumber ? node.user_number : node.kind);
  }
  return meQueue::GetAttribute(code, buffer, size);
}

std::int16_t ParList::SetAttribute(AttributeCode code, const void* value) {
  if (code != kUserNumber && code != kKind) return meQueue::SetAttribute(code, value);
  if (current_node() == nullptr || value == nullptr) return err::kFailure;
  Node& node = Of(*current_node());
  // Both fields are 32 bits wide, so `value` must point to at least four bytes. The new number is
  // stored as given, without resolving the recipient again.
  std::memcpy(code == kUserNumber ? &node.user_number : &node.kind, value, sizeof node.kind);
  return err::kOk;
}

// The first match from the head becomes current, and the result is the value searched for, not the
// node's id. Without a match the cursor is reset; `mode` plays no part for these three codes.
std::uint32_t ParList::Find(AttributeCode code, const void* key, int mode) {
  if (code != kUserNumber && code != kKind && code != kRecordIdAttribute) return meQueue::Find(code, key, mode);
  if (key == nullptr) return 0;
  std::uint32_t wanted = 0;
  std::memcpy(&wanted, key, sizeof wanted);
  for (meQueue::Node* node = head(); node != nullptr; node = node->next.get()) {
    const Node& recipient = Of(*node);
    const std::uint32_t have =
        code == kUserNumber ? recipient.user_number : code == kKind ? recipient.kind : recipient.value;
    if (have == wanted) {
      SetCurrent(node->id);
      return wanted;
    }
  }
  Reset();
  return 0;
}

}  // namespace po
