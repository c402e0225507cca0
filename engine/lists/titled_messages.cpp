// The message layer's side of the titled lists whose part of that layer is
// not built yet. (Releasing a container's messages: messages/lists.)

#include "engine/lists/titled_messages.h"

#include "engine/base/not_available.h"

namespace po {

int BoardNumberHoldsMessage(Session*, RecordFile*, DBP, std::uint32_t) {
  return NotYetAvailable("the numbered message index of a bulletin board");
}

EngineError AddContainerRecipient(EngineObject*, EngineObject*, std::uint32_t, std::string_view) {
  return NotYetAvailable("addressing a message to a folder or bulletin board");
}

int AddressListNamesEntry(EngineObject*, EngineObject*) {
  return NotYetAvailable("the address list's entry search");
}

EngineError AddEntryRecipient(EngineObject*, EngineObject*, std::uint32_t) {
  return NotYetAvailable("the recipient list of a message");
}

EngineError AddListAddressField(EngineObject*, std::string_view, std::uint32_t) {
  return NotYetAvailable("the address field of a mailing list");
}

EngineError AddOwnRouteAfterForeignAuthor(EngineObject*) {
  return NotYetAvailable("the route field of a message");
}

}  // namespace po
