#pragma once
// Forward (object type 139, kind 4): a new message that carries a stored
// message on. Made under the source message, it holds copies of the
// source's items, the source message itself as its first attached message
// and copies of the source's own attached messages; it is sent like any
// new message.
//
// The forward holds the source's record as its source record, with one
// stored reference that keeps the source alive while the forward exists:
// the store writes that record into the forward's body as an embedded
// record of kind 'F'. The reference goes back when the forward's record
// is released through the flat interface's close (ReleaseComposedRecord).

#include "messages/lists/msg.h"

namespace po {

class Forward : public Msg {
 public:
  // The forward of the message `source` stands on. A source whose record
  // cannot be read or is not a message of its own (an embedded 'F' record
  // standing alone), or whose reference cannot be taken, leaves the
  // forward refused (refused() true, nothing held).
  explicit Forward(Msg& source);

  bool refused() const { return refused_; }

 private:
  bool CarrySource(Msg& source);

  bool refused_ = false;
};

}  // namespace po
