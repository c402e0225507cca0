#pragma once
// The return receipt a message's recipient owes its author: sent the first
// time the recipient's link is marked read, copied with the receipt mode
// on, or deleted unread with the receipt mode on. The receipt is a new
// message sent to the author; what the send answers is not the caller's
// concern, for the caller's change stands either way.

namespace po {

class Msg;

// Builds and sends the receipt for the current message of `source`.
// Sending new messages is not part of this build: the call says so on
// standard error and sends nothing.
void SendReturnReceipt(Msg& source);

}  // namespace po
