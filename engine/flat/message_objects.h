#pragma once
// The engine's factory reaches the objects of the message layer (items,
// content streams, attached messages) through this call, which the
// message layer provides: the engine never includes it.

#include <cstddef>
#include <cstdint>

#include "engine/base/attribute_code.h"
#include "engine/base/engine_error.h"

namespace po {

class EngineObject;
class Session;

// The object of `type` under `parent`, or null when the message layer
// makes no object of that type (or none under that parent).
EngineObject* OpenMessageObject(Session* session, EngineObject* parent, std::uint16_t type);

// The archive cursor (type 144) on the archive file `path`, or null when
// it cannot be opened or is no archive. With `create` a path where nothing
// exists gets a new, empty archive file; without it nothing is ever made.
EngineObject* OpenArchiveObject(Session* session, const char* path, bool create);

// The special attribute codes of item lists (value type 0) that move the
// current item's content to and from DOS files and memory.
constexpr bool IsItemContentCode(AttributeCode code, bool set) {
  if (set) return code == 2 || code == 3 || code == 8 || code == 16;
  return code == 3 || code == 8 || code == 9 || code == 10 || code == 0x100 || code == 0x200 || code == 0x400;
}
// Get: the lengths (0x100, 0x200, 0x400) or an export by the item's type;
// 0 for a type without one. Set: an import. The transfer's result.
EngineError GetItemContent(EngineObject* items, AttributeCode code, void* buffer, std::size_t size);
EngineError SetItemContent(EngineObject* items, AttributeCode code, const void* value);

// The address list of the message `parent` over the address kinds of
// `selector`, or null without a message.
EngineObject* OpenAddressListObject(EngineObject* parent, std::uint32_t selector);

// Called by the flat close before `object` is deleted: when it is the last
// holder of a message being composed, the stored references that message
// borrowed (the messages whose streams it shares, a forward's source) are
// given back. Deleting an object writes nothing itself.
void ReleaseMessageObject(EngineObject* object);

// Sends the message being composed, or saves it as a draft into "Drafts":
// 0 or the engine error (-1 for an object that holds no message record).
std::int16_t SendMessageObject(EngineObject* message);
std::int16_t SaveDraftObject(EngineObject* message);

}  // namespace po
