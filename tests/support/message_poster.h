#pragma once
// Puts messages into a post office through the message layer, as a
// station's mail program would: it logs in as the author, composes a
// record (subject, author, recipient fields), fills its recipient list
// from the directory, the author's folders and the bulletin boards, stores
// it in msgvault with one reference per recipient, delivers it and takes
// back the references of the recipients it could not reach. Message
// bodies come with the content streams.
//
// It also reads back what a container holds: the messages of the user's
// inbox or a folder (following the link chain) and of a board (by number).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"

namespace po {
class Session;
}

namespace po::test {

struct MessageRecipient {
  // Users as the directory stores them ("Smith, John"); a folder of the
  // author (kind 256) or a board (kind 512) by title.
  std::string name;
  std::uint32_t kind = 8;  // 8 To, 0x800 Cc, 0x20000 Bcc, 16 / 0x1000 / 0x40000 never delivered
};

struct MessageSpec {
  std::string subject;
  std::vector<MessageRecipient> recipients;
  int priority = 0;
  bool receipt = false;
};

struct PostedMessage {
  EngineError error = 0;  // the first refusal met
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  int not_delivered = 0;
  bool all_mailboxes_opened = true;
};

// In a session logged in as the author.
PostedMessage PostMessage(Session* session, const MessageSpec& spec);
// Logs in to `directory` as `author` with `password`, posts, logs out.
PostedMessage PostMessage(const std::string& directory, const std::string& author, const std::string& password,
                          const MessageSpec& spec);

struct HeldMessage {
  std::uint32_t link = 0;  // the link's id, or the board message number
  std::uint16_t flags = 0;
  std::uint32_t slot = 0;
  std::uint32_t sequence = 0;
  std::string subject;
  std::string author;
  std::int16_t references = 0;
};

// The messages of the session's inbox (container "" ) or of its folder
// titled `folder`, in chain order.
std::vector<HeldMessage> FolderMessages(Session* session, const std::string& folder = "");
// The messages of the board titled `board`, by number.
std::vector<HeldMessage> BoardMessages(Session* session, const std::string& board);

}  // namespace po::test
