// The message layer's side of the titled lists whose part of that layer is
// not built yet. (Releasing a container's messages: messages/lists; the
// address-list calls: messages/lists/address_list_calls.cpp.)

#include "engine/lists/titled_messages.h"

#include "engine/base/not_available.h"

namespace po {

int BoardNumberHoldsMessage(Session*, RecordFile*, DBP, std::uint32_t) {
  return NotYetAvailable("the numbered message index of a bulletin board");
}

}  // namespace po
