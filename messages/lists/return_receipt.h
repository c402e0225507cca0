#pragma once
// The return receipt a message's recipient owes its author: sent the first
// time the recipient's link is marked read, copied with the receipt mode
// on, or deleted unread with the receipt mode on. The receipt is a new
// message sent to the author; what the send answers is not the caller's
// concern, for the caller's change stands either way.

namespace po {

class Msg;

// Builds and sends the receipt for the current message of `source`
// (messages/lists/receipt.h) under a progress notice of kind 1. A receipt
// that cannot be sent is dropped: nothing of it stays stored.
void SendReturnReceipt(Msg& source);

}  // namespace po
