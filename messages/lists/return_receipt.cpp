#include "messages/lists/return_receipt.h"

#include "engine/base/not_available.h"

namespace po {

void SendReturnReceipt(Msg&) { NotYetAvailable("sending a return receipt"); }

}  // namespace po
