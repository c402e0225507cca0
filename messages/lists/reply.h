#pragma once
// Reply (object type 140, kind 4): a new message that answers a stored
// message. Made under the source message it starts with copies of the
// source's items, a subject made from the source's ("Re: ..." counted up
// to "Re[n]: ...") and the source's author as its To recipient; made on
// the session alone it is an empty new message that takes these parts by
// Add. It is sent like any new message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/lists/msg.h"

namespace po {

// Codes of Reply::Add beyond those of Msg::Add.
namespace reply_add {
inline constexpr std::uint32_t kAuthorAsRecipient = 0x10000002;
inline constexpr std::uint32_t kSubject = 0x10000020;
inline constexpr std::uint32_t kReplyToAll = 0x1;
}  // namespace reply_add

// The subject of a reply to a message whose subject is `subject`: the
// reply prefixes the subject starts with ("Re:" counting 1, "Re[n]:"
// counting n, the letters in any case, each followed by any colons and
// blanks) are counted and taken off; with none the result is "Re: " and
// the subject, otherwise "Re[total + 1]: " and the rest. A count of 0 is
// no prefix.
std::string MakeReplySubject(std::string_view subject);

class Reply : public Msg {
 public:
  // The reply to the message `source` stands on.
  explicit Reply(Msg& source);
  // An empty new message with the reply's operations.
  explicit Reply(Session* session);

  // From a message source: kAuthorAsRecipient adds its author as a To
  // recipient (the address list's result); kSubject sets the reply's
  // subject from its own (MakeSubject); kReplyToAll adds every recipient
  // but the user (0, or -2 when the record filled up). Any other code,
  // or a source that is not a message: Msg::Add.
  std::int16_t Add(EngineObject* source, std::uint32_t code, const String* name) override;

  // Sets the subject made from the source's: the result of setting it
  // (-41 when it would pass 60 characters, and the reply keeps none), or
  // 0 when the source has no subject.
  std::int16_t MakeSubject(Msg& source);

 private:
  std::int16_t ReplyToAll(Msg& source);
};

}  // namespace po
