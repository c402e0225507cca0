#pragma once
// The engine's factory reaches the objects of the message layer (items,
// content streams, attached messages) through this call, which the
// message layer provides: the engine never includes it.

#include <cstdint>

namespace po {

class EngineObject;
class Session;

// The object of `type` under `parent`, or null when the message layer
// makes no object of that type (or none under that parent).
EngineObject* OpenMessageObject(Session* session, EngineObject* parent, std::uint16_t type);

// The address list of the message `parent` over the address kinds of
// `selector`, or null without a message.
EngineObject* OpenAddressListObject(EngineObject* parent, std::uint32_t selector);

// Sends the message being composed, or saves it as a draft into "Drafts":
// 0 or the engine error (-1 for an object that holds no message record).
std::int16_t SendMessageObject(EngineObject* message);
std::int16_t SaveDraftObject(EngineObject* message);

}  // namespace po
