#pragma once
// Receipt (kind 0x40004): the return receipt a recipient's station sends
// to the author of a message that asked for one. A new message of the
// receipting user, addressed To the source's author, with the subject
// "Receipt of <date> <time> message" (the source's date and time), one
// text item whose body is "Re:", the source's subject and CR LF, and,
// when the source asked with a type-14 field, a type-21 field behind the
// subject repeating that field's data. Its kind keeps the delivery from
// copying it into "Message Log".

#include <string>

#include "messages/lists/msg.h"

namespace po {

class Receipt : public Msg {
 public:
  // The receipt for the message `source` stands on, in its session.
  explicit Receipt(Msg& source);

  // The subject for a message stamped with the packed `date` and `time`.
  static std::string SubjectFor(std::uint32_t date, std::uint32_t time);
  // The text body answering a message whose subject is `subject`.
  static std::string BodyFor(const std::string& subject);

 private:
  void WriteBody(const std::string& body);
  void RepeatReceiptRequest(Msg& source);
};

}  // namespace po
